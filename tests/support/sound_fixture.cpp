#include "tests/support/sound_fixture.h"

#include <algorithm>

#include "pcjr/sound/sound_renderer.h"

std::vector<double> render_writes(const std::vector<port_write>& writes, double seconds,
                                  uint32_t rate, size_t block)
{
    sound_renderer renderer;
    renderer.start(rate);
    std::vector<int16_t> pcm(static_cast<size_t>(seconds * rate));
    write_array pending(writes.data(), writes.size());
    for (size_t done = 0; done < pcm.size(); done += std::min(block, pcm.size() - done))
        renderer.render(pcm.data() + done, std::min(block, pcm.size() - done), pending);
    std::vector<double> samples(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        samples[i] = pcm[i] / 32768.0;
    return samples;
}

std::vector<port_write> tone_writes(uint16_t divider, uint8_t attenuation)
{
    return {
        {0, system_control_port, 0x60},
        {0, sound_generator_port, static_cast<uint8_t>(0x80 | (divider & 0x0F))},
        {0, sound_generator_port, static_cast<uint8_t>((divider >> 4) & 0x3F)},
        {0, sound_generator_port, static_cast<uint8_t>(0x90 | attenuation)},
    };
}
