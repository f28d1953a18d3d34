// A PulseAudio server with only a null sink, for Firefox to play into as it
// would a sound card (without one its AudioContext never runs): started in
// a scratch directory for the time of `body(server)`, where `server` is
// the PULSE_SERVER address, and stopped after it, however it ends.  Needs
// Debian's pulseaudio.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export async function with_pulseaudio(body) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'veldran-pulse-'));
  const socket = path.join(scratch, 'native');
  const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes',
                                      '-L', 'module-null-sink sink_name=veldran',
                                      '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
                       { env: { ...process.env, HOME: scratch, XDG_RUNTIME_DIR: scratch, PULSE_RUNTIME_PATH: scratch },
                         stdio: 'ignore' });
  let failed = false;
  server.on('error', () => { failed = true; });
  const ended = new Promise((resolve) => server.on('close', resolve));
  try {
    for (let tries = 0; !fs.existsSync(socket); ++tries) {
      if (failed || tries > 200 || server.exitCode !== null)
        throw new Error('pulseaudio did not start (Debian\'s pulseaudio package)');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return await body(`unix:${socket}`);
  } finally {
    if (!failed && server.exitCode === null) {
      server.kill();
      await ended;
    }
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}
