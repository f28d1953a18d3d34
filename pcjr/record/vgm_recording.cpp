// The VGM log as a recorder: every write to the chip's port, at its time,
// into a vgm_recorder, with a GD3 tag saying what the take is.
#include "pcjr/record/recording_formats.h"
#include "pcjr/record/vgm_recorder.h"
#include "pcjr/sound/sound_ports.h"

namespace {

const char vgm_extension[] = ".vgm";

class vgm_recording final : public recorder {
public:
    void start(byte_sink& sink, const recording_setup& setup) override
    {
        recording_title(setup.tags, vgm_extension, title_, sizeof title_);
        vgm_tag tag = {title_, setup.tags.tool, setup.tags.date, setup.tags.author};
        vgm_.start(sink, &tag);
    }
    void hear(const port_write& write) override
    {
        if (write.port == sound_generator_port)
            vgm_.write(write.value, write.time_ns);
    }
    // The log's waits are written as the writes come.
    void bring_to(uint64_t) override {}
    void sync(uint64_t time_ns) override { vgm_.sync(time_ns); }
    void finish(uint64_t time_ns) override { vgm_.finish(time_ns); }
    bool full() const override { return vgm_.full(); }

private:
    vgm_recorder vgm_;
    // Longer than GD3 keeps, which cuts it by its own rule.
    char title_[4 * vgm_tag_longest_text + 1];
};

}  // namespace

const recording_format vgm_format = {
    "VGM",
    "--vgm",
    vgm_extension,
    "application/octet-stream",  // VGM has no media type of its own
    "log every sound chip write to FILE, VGM 1.51",
    "the VGM log stops here: a VGM file holds at most 4 GiB and 27 hours",
    make_recorder_in<vgm_recording>,
};
