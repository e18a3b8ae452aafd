/*
 * Computes a short tone and stores it as a PCM WAV file. Ensure takes the complete file image from
 * FileBytes, which puts a 44-byte header before the values from Samples, and uses its size to
 * decide whether to write. Nothing is cached, so the image is computed on each call of Ensure.
 */
#include "shell/ClickWav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace shell {
namespace {

// WAV numbers are little-endian: 0x1234 is stored as 34 12, whatever the host's byte order.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::int16_t> ClickWav::Samples() {
    // The cast drops the fraction: 44100 * 0.035 = 1543.5 gives 1543 samples, hence 3086 data
    // bytes and a file of 3130.
    const int count = static_cast<int>(SampleRate * LengthSeconds);
    std::vector<std::int16_t> samples(count);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / SampleRate;
        // A 0.5 ms rise avoids a pop; the exponential fall makes it sound like a tap, not a beep.
        const double attack = std::min(1.0, t / 0.0005);
        const double envelope = attack * std::exp(-t / 0.006);
        const double tone = 0.75 * std::sin(2 * pi * 2200 * t) + 0.25 * std::sin(2 * pi * 4400 * t);
        // The tone's weights add up to 1 and the envelope stays at or below 1, so the peak is
        // under 0.6 * 32767, about 19660, and fits 16 bits.
        samples[i] = static_cast<std::int16_t>(std::lround(tone * envelope * 0.6 * 32767));
    }
    return samples;
}

std::vector<std::uint8_t> ClickWav::FileBytes() {
    const auto samples = Samples();
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // Counts what follows this field: 4 bytes for WAVE, 24 for the fmt chunk, 8 for the data
    // chunk's head, then the samples.
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, SampleRate);
    // Bytes per second; one mono sample takes 2 bytes, which is also the block size below.
    Put32(out, SampleRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (std::int16_t s : samples) Put16(out, static_cast<std::uint16_t>(s));
    return out;
}

engine::Result<void> ClickWav::Ensure(const std::string& path) {
    const auto bytes = FileBytes();
    std::error_code ec;
    // A missing file sets ec and is written just like one of another size.
    if (std::filesystem::file_size(path, ec) == bytes.size() && !ec) return {};
    // Writing beside the target and renaming at the end keeps a half-written file from appearing
    // under the final name.
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return engine::Failure("cannot write " + temporary);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing flushes buffered data and can fail by itself, so its result counts as much as the
    // write's.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::filesystem::remove(temporary, ec);
        return engine::Failure("cannot write " + temporary);
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) return engine::Failure("cannot move " + temporary + " to " + path + ": " + ec.message());
    return {};
}

}  // namespace shell
