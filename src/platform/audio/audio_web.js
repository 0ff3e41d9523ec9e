// Browsers start a page's sound suspended until the user touches it: SDL's WebAudio context (Module.SDL2)
// is resumed on the first touch, click or key, and again after the browser suspends it (a tab in the
// background).
(function () {
  var resume = function () {
    var sdl = Module["SDL2"];
    if (sdl && sdl.audioContext && sdl.audioContext.state === "suspended") sdl.audioContext.resume();
  };
  ["pointerdown", "pointerup", "touchend", "keydown"].forEach(function (name) {
    window.addEventListener(name, resume, true);
  });
})();
