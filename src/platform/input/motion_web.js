// devicemotion for the night light (accelerometer_web.cpp). iOS needs DeviceMotionEvent.requestPermission()
// from a tap: asked once, on the first touch or click of the page.
var storywallMotion = {
  seen: false,
  x: 0,
  y: 0,
  z: 0,
  listening: false,

  listen: function () {
    if (storywallMotion.listening) return;
    storywallMotion.listening = true;
    window.addEventListener("devicemotion", function (e) {
      var a = e.accelerationIncludingGravity;
      if (!a || a.x === null) return;
      storywallMotion.x = a.x;
      storywallMotion.y = a.y;
      storywallMotion.z = a.z;
      storywallMotion.seen = true;
    });
  },

  start: function () {
    if (typeof DeviceMotionEvent === "undefined") return 0;
    if (typeof DeviceMotionEvent.requestPermission === "function") {
      var ask = function () {
        window.removeEventListener("pointerup", ask, true);
        DeviceMotionEvent.requestPermission()
          .then(function (answer) {
            if (answer === "granted") storywallMotion.listen();
          })
          .catch(function (e) {
            console.warn("storywall: motion sensor: " + e);
          });
      };
      window.addEventListener("pointerup", ask, true);
    } else {
      storywallMotion.listen();
    }
    return 1;
  },
};
