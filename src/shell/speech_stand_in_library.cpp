// An empty speech synthesizer in place of flite's libraries, for the program's
// own processes and WebKit's below it.
//
// WebKitGTK links flite and its voices for the Web Speech API, and the dynamic
// linker loads them into every process that loads WebKit, used or not. Their
// voices are tables of pointers, relocated at every start: about 10 MB in
// each of the main, network and web processes, some 30 MB of a resting
// program. The program's pages never speak and have the API turned off, so
// nothing here is ever called; a call would mean the API came back on, and it
// ends the process with a clear message rather than handing WebKit a voice
// that is not there.
//
// The build makes this one library under each name WebKit needs
// (libflite.so.1, libflite_cmu_us_kal.so.1, ...), all links to one file, which
// the dynamic linker then loads once. The executable finds them through its
// run path, WebKit's processes through LD_LIBRARY_PATH
// (platform/page_process_settings), and nothing else the program starts gets
// either.
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void refuse(const char* function) {
  std::fprintf(stderr, "tovanel-desktop: %s: this program has no speech synthesizer\n", function);
  std::abort();
}

}  // namespace

// platform/speech_stand_in looks this up to tell the stand-in from flite.
extern "C" const char tovanel_speech_stand_in[] = "tovanel-desktop";

// What WebKitGTK calls of flite's libraries; their arguments never matter here.
extern "C" void flite_init() {
  refuse("flite_init");
}
extern "C" void flite_add_lang() {
  refuse("flite_add_lang");
}
extern "C" void flite_text_to_wave() {
  refuse("flite_text_to_wave");
}
extern "C" void cst_wave_resample() {
  refuse("cst_wave_resample");
}
extern "C" void delete_wave() {
  refuse("delete_wave");
}
extern "C" void delete_voice() {
  refuse("delete_voice");
}
extern "C" void usenglish_init() {
  refuse("usenglish_init");
}
extern "C" void cmulex_init() {
  refuse("cmulex_init");
}
extern "C" void register_cmu_us_awb() {
  refuse("register_cmu_us_awb");
}
extern "C" void register_cmu_us_kal() {
  refuse("register_cmu_us_kal");
}
extern "C" void register_cmu_us_rms() {
  refuse("register_cmu_us_rms");
}
extern "C" void register_cmu_us_slt() {
  refuse("register_cmu_us_slt");
}
