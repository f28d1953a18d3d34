// The page's AudioWorklet: the emulated SN76496 and its band-limited
// rendering, in an instance of veldran.wasm of its own, at the context's
// rate.  The page posts port writes with the frame each belongs to; every
// quantum the stream applies those that are due, at their frames, and
// renders.
class veldran_sound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const no_program = () => { throw new Error('the keyboard program does not run in the worklet'); };
    const instance = new WebAssembly.Instance(options.processorOptions.module, {
      platform: { wait_key: no_program, exit_program: no_program, clock_ms: no_program, port_written: no_program },
    });
    this.wasm = instance.exports;
    this.wasm.__wasm_call_ctors();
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

  take(message) {
    const wasm = this.wasm;
    if (message.restart)
      this.restart();
    const writes = message.writes;
    if (writes)
      for (let i = 0; i < writes.length; i += 3)
        wasm.audio_write(writes[i] - this.origin, writes[i + 1], writes[i + 2]);
    if (message.report)
      this.port.postMessage({ report: message.report, frames: wasm.audio_frames(),
                              late_writes: wasm.audio_late_writes(),
                              most_late_frames: wasm.audio_most_late_frames() });
    if (message.bench)
      this.port.postMessage({ bench: this.bench(message.bench) });
  }

  // Times `quanta` quanta of one note rendered and copied out as process()
  // does, on a stream apart from the live one.
  bench(quanta) {
    const wasm = this.wasm;
    const out = new Float32Array(128);
    wasm.audio_bench_start(sampleRate);
    const started = Date.now();
    for (let i = 0; i < quanta; ++i)
      out.set(new Float32Array(wasm.memory.buffer, wasm.audio_bench_render(out.length), out.length));
    return { quanta, ms: Date.now() - started, rate: sampleRate };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const wasm = this.wasm;
    this.origin = currentFrame - wasm.audio_frames();
    out.set(new Float32Array(wasm.memory.buffer, wasm.audio_render(out.length), out.length));
    return true;
  }
}

registerProcessor('veldran-sound', veldran_sound);
