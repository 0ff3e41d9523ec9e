// Browsers start a page's sound suspended until the user touches it: SDL's WebAudio context (Module.SDL2)
// is resumed on the first touch, click or key, and again after the browser suspends it (a tab in the
// background).
// (This file runs in the page's worker threads too, which have no window.)
(function () {
  if (typeof window === "undefined") return;
  var resume = function () {
    var sdl = Module["SDL2"];
    if (sdl && sdl.audioContext && sdl.audioContext.state === "suspended") sdl.audioContext.resume();
  };
  ["pointerdown", "pointerup", "touchend", "keydown"].forEach(function (name) {
    window.addEventListener(name, resume, true);
  });
})();
