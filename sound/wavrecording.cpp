#include "sound/wavrecording.h"

#include <algorithm>

#include "sound/gbsoundrux.h"

// Hands pages to one of the recording's files (0 the mix, 1-4 the
// channels), whichever writer holds it at the time. Pages of another size
// than the file's would be read past their end, so such a member drops
// them.
class twavrecording::tpart : public Tsoundoutput {
public:
    tpart(twavrecording& owner, int file) : owner(owner), file(file) {}

    bool init() override
    {
        Tsoundoutput::init();
        Tsoundoutputdiskwav* writer = owner.writer(file);
        fits = writer && pagebytes() == writer->pagebytes();
        return true;
    }
    void writepage(const uint8_t* page) override
    {
        if (active && fits)
            owner.write(file, page, pagesize);
    }
    void writepart(const uint8_t* page, int32_t frames) override
    {
        if (active && fits)
            owner.write(file, page, std::min(frames, pagesize));
    }
    const char* classname() const override { return "Tsoundoutputdiskwav"; }

private:
    twavrecording& owner;
    int file;
    bool fits = false;
};

// The channel members live as long as the recording object: the APU may
// hold them while a failed write stops the recording.
twavrecording::twavrecording()
{
    for (int c = 0; c < 4; ++c)
        channelparts[c] = std::make_unique<tpart>(*this, c + 1);
}

twavrecording::~twavrecording() { stop(); }

void twavrecording::start(const std::string& filename, bool mix, bool perchannel, const Tsoundoutput& source)
{
    stop();
    error.clear();
    name = filename;
    withmix = mix;
    withchannels = perchannel;
    format.samplerate = source.samplerate;
    format.intrate = source.intrate;
    format.bytespersample = source.bytespersample;
    format.channels = source.channels;
    format.pagesize = source.pagesize;
    format.pagecount = source.pagecount;
    try {
        if (mix) {
            mixwriter = std::make_unique<Tsoundoutputdiskwav>();
            mixwriter->filename = filename;
            applyformat(*mixwriter);
            mixwriter->init();
        }
        for (int c = 0; perchannel && c < 4; ++c) {
            // The APU hands each channel over as 16-bit stereo.
            auto writer = std::make_unique<Tsoundoutputdiskwav>();
            writer->filename = channelfilename(filename, c + 1);
            applyformat(*writer);
            writer->channels = 2;
            writer->bytespersample = 2;
            writer->init();
            channelwriters[c] = std::move(writer);
            channelparts[c]->pagesize = channelwriters[c]->pagesize;
            channelparts[c]->channels = 2;
            channelparts[c]->bytespersample = 2;
            channelparts[c]->init();
        }
    } catch (...) {
        stop();
        throw;
    }
    recording = true;
}

// The writers' shutdown completes each header.
void twavrecording::stop()
{
    recording = false;
    mixwriter.reset();
    for (auto& writer : channelwriters)
        writer.reset();
}

bool twavrecording::matches(const std::string& filename, bool mix, bool perchannel) const
{
    return recording && filename == name && mix == withmix && perchannel == withchannels;
}

void twavrecording::applyformat(Tsoundoutput& output) const
{
    output.samplerate = format.samplerate;
    output.intrate = format.intrate;
    output.bytespersample = format.bytespersample;
    output.channels = format.channels;
    output.setpagesize(format.pagesize);
    output.setpagecount(format.pagecount);
}

std::unique_ptr<Tsoundoutput> twavrecording::mixmember()
{
    return std::make_unique<tpart>(*this, 0);
}

void twavrecording::channeloutputs(Tsoundoutput* outputs[4])
{
    for (int c = 0; c < 4; ++c)
        outputs[c] = recording && withchannels ? channelparts[c].get() : nullptr;
}

Tsoundoutputdiskwav* twavrecording::writer(int file) const
{
    return file == 0 ? mixwriter.get() : channelwriters[file - 1].get();
}

void twavrecording::write(int file, const uint8_t* page, int32_t frames)
{
    Tsoundoutputdiskwav* writer = this->writer(file);
    if (!writer)
        return;
    try {
        writer->writepart(page, frames);
    } catch (const std::exception& failure) {
        error = failure.what();
        stop();
    }
}
