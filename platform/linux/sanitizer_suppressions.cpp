// Built into veldran under the sanitizers only.  ALSA's library keeps the
// output it attaches for its error messages when a device fails to open
// (snd_output_stdio_attach) for as long as the process lives: a leak of
// the library's, reported as veldran ends whenever SDL's alsa driver was
// started and found no device.  LeakSanitizer reads these as if they
// stood in LSAN_OPTIONS=suppressions.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libasound.so\n";
}
