// The web build's threads are Web Workers, kept by the Emscripten runtime in a pool (PThread). A worker takes
// its thread only once it has loaded the application, and it is the main thread that hears it has: a thread
// started on a worker still loading runs only after the main thread has handed control back to the browser,
// so a main thread waiting on it waits for ever. Three rules keep that from happening:
//
// - the pool is made before main() runs, one loaded worker for each thread the application keeps (its size,
//   PTHREAD_POOL_SIZE, is counted in src/app/CMakeLists.txt), and the runtime starts main() only once all of
//   them have loaded;
// - the application starts its threads early and keeps them (no thread for each task), so the pool is enough;
// - a thread is given a loaded worker when the pool has one, and after every frame the pool is topped up to
//   `spare` idle workers, so that a thread started later (grown on demand) finds a loaded one too.
//
// storywallThreads counts what happened: the most threads running at once, workers made after the start, and
// threads that had to start on a worker still loading (none, while the pool's size is right).
var storywallThreads = {
  spare: 1,
  pool: 0,
  peak: 0,
  grown: 0,
  cold: 0,

  report: function () {
    if (typeof PThread === "undefined") return null;
    return { pool: storywallThreads.pool, peak: storywallThreads.peak, grown: storywallThreads.grown,
      cold: storywallThreads.cold, running: PThread.runningWorkers.length, idle: PThread.unusedWorkers.length };
  },

  // Idle workers, loaded or loading, up to `spare`; a new one goes first in the idle list, where it is taken
  // last.
  topUp: function () {
    var idle = PThread.unusedWorkers;
    while (idle.length < storywallThreads.spare) {
      PThread.allocateUnusedWorker();
      var worker = idle.pop();
      idle.unshift(worker);
      PThread.loadWasmModuleToWorker(worker);
      storywallThreads.grown++;
      out("threads: one more worker made (" + (PThread.runningWorkers.length + idle.length) + " in all)");
    }
  },

  watch: function () {
    var idle = PThread.unusedWorkers;
    storywallThreads.pool = idle.length;
    var take = PThread.getNewWorker;
    PThread.getNewWorker = function () {
      // The runtime takes the last idle worker: a loaded one, if there is one.
      for (var i = idle.length - 1; i >= 0; --i) {
        if (!idle[i].loaded) continue;
        if (i !== idle.length - 1) idle.push(idle.splice(i, 1)[0]);
        break;
      }
      if (!idle.length || !idle[idle.length - 1].loaded) {
        storywallThreads.cold++;
        err("threads: a thread starts on a worker still loading (" + PThread.runningWorkers.length +
            " running); it runs once the main thread is free");
      }
      if (!idle.length) storywallThreads.grown++;
      var worker = take.call(PThread);
      storywallThreads.peak = Math.max(storywallThreads.peak, PThread.runningWorkers.length + 1);
      return worker;
    };
    var frame = function () {
      storywallThreads.topUp();
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  },
};

Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  if (typeof PThread === "undefined" || !PThread.unusedWorkers || !PThread.getNewWorker) {
    err("threads: no worker pool to watch in this runtime");
    return;
  }
  storywallThreads.watch();
});
