// The browser's own back button. In the web build the page keeps a history entry of its own while a back
// press would go somewhere in the application, and gives the button's press to the application as its back
// key; without one (home with nothing open) the button leaves the page as on any other. A desktop has no such
// button: there this does nothing.
#pragma once

namespace sw::input {

void tellBrowserWhetherBackGoesSomewhere(bool somewhere);

}  // namespace sw::input
