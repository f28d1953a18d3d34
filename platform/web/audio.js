// The page's AudioWorklet: the emulated SN76496 and its band-limited
// rendering, in an instance of veldran.wasm of its own, at the context's
// rate.  The page sends port writes, each with the context frame it is meant
// to sound at, through a ring in shared memory where the page is
// cross-origin isolated, else by message.  Every quantum starts by taking
// what the ring holds, so a write made while the previous quantum rendered
// sounds in this one; the stream applies each at its frame, or at the first
// frame of this quantum when its own has rendered already (counted late).
//
// The ring (SharedArrayBuffer): three Int32 of head (the page's next record,
// the worklet's next record, the context frame / 128 that renders next)
// and a pad, then records of three Float64 (frame, port,
// value), as many as the page made room for.  Port 0 is no sound port: it
// starts the stream again, in order with the writes around it.

class veldran_sound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const no_program = () => { throw new Error('the keyboard program does not run in the worklet'); };
    const { module, ring } = options.processorOptions;
    const instance = new WebAssembly.Instance(module, {
      platform: { wait_key: no_program, exit_program: no_program, clock_ms: no_program, port_written: no_program },
    });
    this.wasm = instance.exports;
    this.wasm.__wasm_call_ctors();
    if (ring) {
      this.head = new Int32Array(ring, 0, 3);
      this.records = new Float64Array(ring, 16);
    }
    // How the audio thread runs: quanta come in bursts, one device
    // buffer's worth back to back, and messages arrive only between them.
    // `jump` is the most frames one burst has rendered, measured by the
    // calls in it (a context that skips quanta skips no calls).
    this.jump = this.calls = this.then = this.writes = 0;
    this.restart();
    this.port.onmessage = (event) => this.take(event.data);
  }

  // The page counts frames on the context's clock (currentFrame); the
  // stream counts its own from its start.  `origin` is the context frame of
  // the stream's frame 0, moved on whenever the context skips quanta.
  restart() {
    this.wasm.audio_start(sampleRate);
    this.origin = currentFrame;
  }

  write(frame, port, value) {
    ++this.writes;
    if (port)
      this.wasm.audio_write(frame - this.origin, port, value);
    else
      this.restart();
  }

  take(message) {
    const wasm = this.wasm;
    const writes = message.writes || [];
    for (let i = 0; i < writes.length; i += 3)
      this.write(...writes.slice(i, i + 3));
    if (message.report)
      this.port.postMessage({ report: message.report, writes: this.writes, late_writes: wasm.audio_late_writes(),
                              most_late_frames: wasm.audio_most_late_frames(), jump: this.jump });
  }

  // A burst is told from the next by the clock moving between two calls
  // (the calls of one take microseconds, bursts are milliseconds apart).
  process(inputs, outputs) {
    const out = outputs[0][0];
    const wasm = this.wasm;
    const head = this.head;
    const now = Date.now();
    if (now !== this.then) {
      if (this.calls * 128 > this.jump)
        this.port.postMessage({ jump: (this.jump = this.calls * 128) });
      this.calls = 0;
      this.then = now;
    }
    ++this.calls;
    this.origin = currentFrame - wasm.audio_frames();
    if (head) {
      const records = this.records;
      let read = head[1];
      for (; read !== Atomics.load(head, 0); read = (read + 1) % (records.length / 3))
        this.write(...records.subarray(3 * read, 3 * read + 3));
      Atomics.store(head, 1, read);
      Atomics.store(head, 2, currentFrame / 128 + 1);
    }
    out.set(new Float32Array(wasm.memory.buffer, wasm.audio_render(128), 128));
    return true;
  }
}

registerProcessor('veldran-sound', veldran_sound);
