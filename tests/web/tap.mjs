// A tap on the sound worklet's output, for the tests and the benchmark: an
// AudioWorklet of its own behind the page's node keeps every sample by its
// context frame in shared memory (so the page must be cross-origin
// isolated).  `install_tap` runs in the page; `first_change(from)` there is
// the context frame of the first sample from frame `from` on that steps from
// the one before it (by more than the high-pass tail of a silenced note
// moves), or -1.
export function install_tap() {
  const code = `registerProcessor('veldran-tap', class extends AudioWorkletProcessor {
    constructor(options) { super(); this.kept = new Float32Array(options.processorOptions.kept); }
    process(inputs) {
      const input = inputs[0][0];
      for (let i = 0; input && i < input.length; ++i)
        this.kept[(currentFrame + i) % this.kept.length] = input[i];
      return true;
    }
  });`;
  const { context, node } = window.veldran.audio;
  const kept = new SharedArrayBuffer(4 * 2 ** 19);
  const samples = new Float32Array(kept);
  return context.audioWorklet.addModule(URL.createObjectURL(new Blob([code], { type: 'text/javascript' }))).then(() => {
    const tap = new AudioWorkletNode(context, 'veldran-tap', { numberOfInputs: 1, numberOfOutputs: 1, processorOptions: { kept } });
    node.connect(tap);
    tap.connect(context.destination);
    window.veldran_tap = {
      samples,
      // The frame the context renders next.
      now: () => Math.round(context.currentTime * context.sampleRate),
      first_change(from) {
        const end = this.now();
        for (let frame = from; frame < end; ++frame)
          if (Math.abs(samples[frame % samples.length] - samples[(frame - 1) % samples.length]) > 0.05)
            return frame;
        return -1;
      },
    };
  });
}

// The worklet's counts, asked of it by message.
export function worklet_report() {
  return new Promise((resolve) => {
    const { port } = window.veldran.audio.node;
    const heard = (event) => {
      if (event.data.report) {
        port.removeEventListener('message', heard);
        resolve(event.data);
      }
    };
    port.addEventListener('message', heard);
    port.start();
    port.postMessage({ report: 1 });
  });
}
