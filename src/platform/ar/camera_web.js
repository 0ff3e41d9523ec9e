// The page's camera for the tracker (camera_source_web.cpp): getUserMedia into a video element, drawn into a
// canvas of the tracker's frame size and read back as RGB. States: 0 idle, 1 pending, 2 live, 3 refused,
// 4 absent.
var storywallCamera = {
  state: 0,
  video: null,
  canvas: null,
  ctx: null,

  start: function (width, height) {
    if (storywallCamera.state !== 0) return storywallCamera.state;
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      storywallCamera.state = 4;
      return 4;
    }
    storywallCamera.state = 1;
    var video = document.createElement("video");
    video.muted = true;
    video.playsInline = true;
    video.setAttribute("playsinline", "");
    storywallCamera.video = video;
    navigator.mediaDevices
      // The tracker's frame size (a phone held upright: portrait); another size is cropped to fill it.
      .getUserMedia({ audio: false, video: { facingMode: "environment", width: { ideal: width }, height: { ideal: height } } })
      .then(function (stream) {
        video.srcObject = stream;
        return video.play();
      })
      .then(function () {
        storywallCamera.state = 2;
      })
      .catch(function (e) {
        var refused = e && (e.name === "NotAllowedError" || e.name === "SecurityError");
        storywallCamera.state = refused ? 3 : 4;
        console.warn("storywall: camera " + (refused ? "refused" : "unavailable") + ": " + e);
      });
    return 1;
  },

  grab: function (ptr, width, height) {
    var video = storywallCamera.video;
    if (storywallCamera.state !== 2 || !video || video.readyState < 2 || !video.videoWidth) return storywallCamera.state === 2 ? 1 : storywallCamera.state;
    if (!storywallCamera.canvas || storywallCamera.canvas.width !== width || storywallCamera.canvas.height !== height) {
      storywallCamera.canvas = document.createElement("canvas");
      storywallCamera.canvas.width = width;
      storywallCamera.canvas.height = height;
      storywallCamera.ctx = storywallCamera.canvas.getContext("2d", { willReadFrequently: true });
    }
    // Cropped to fill the frame, as a phone's camera fills its screen.
    var vw = video.videoWidth, vh = video.videoHeight;
    var scale = Math.max(width / vw, height / vh);
    var sw = width / scale, sh = height / scale;
    storywallCamera.ctx.drawImage(video, (vw - sw) / 2, (vh - sh) / 2, sw, sh, 0, 0, width, height);
    var rgba = storywallCamera.ctx.getImageData(0, 0, width, height).data;
    var heap = new Uint8Array(wasmMemory.buffer, ptr, width * height * 3);
    for (var i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
      heap[j] = rgba[i];
      heap[j + 1] = rgba[i + 1];
      heap[j + 2] = rgba[i + 2];
    }
    return 2;
  },
};
