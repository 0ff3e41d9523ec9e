#include <emscripten.h>

#include "platform/input/browser_back.h"

namespace sw::input {
namespace {

// The page (src/app/web/shell.html) keeps or drops its history entry.
EM_JS(void, tellPage, (int somewhere), {
  if (typeof storywallPage != "undefined" && storywallPage.backGoesSomewhere)
    storywallPage.backGoesSomewhere(!!somewhere);
});

}  // namespace

void tellBrowserWhetherBackGoesSomewhere(bool somewhere) { tellPage(somewhere ? 1 : 0); }

}  // namespace sw::input
