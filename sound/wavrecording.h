#pragma once
#include <memory>
#include <string>

#include "sound/soundoutput.h"
#include "sound/soundoutputdiskwav.h"

// One recording of the sound: the mix in a WAV file and, when asked, each
// channel in a file of its own beside it (channelfilename). It outlives
// the sound outputs, which are rebuilt at every pause, reset, ROM load and
// change of settings, so a recording lasts until it is stopped and nothing
// written is lost. Its files keep the format they were started with; the
// owner gives the outputs that format while the recording lasts.
//
// Pages come in through members: mixmember() joins the sound group,
// channel(c) goes to the APU. A write that fails (a full disk) ends the
// recording: the files are closed as they stand and `error` says why, for
// the owner to tell the user; the members then drop what they get.
//
//   rec.start("take.wav", true, false, formatsource);
//   group->addmember(rec.mixmember());
//   ... pages ...
//   rec.stop();  // completes the headers (so does the destructor)
class twavrecording {
public:
    twavrecording();
    ~twavrecording();
    twavrecording(const twavrecording&) = delete;
    twavrecording& operator=(const twavrecording&) = delete;

    // Stops a recording in progress, then creates the files: `filename`
    // for the mix when `mix` is set, and the four channel files when
    // `perchannel` is. The sample rate, sample size, channel count and page
    // size come from `format`. Throws tsounderror when a file cannot be
    // created; nothing is recorded then.
    void start(const std::string& filename, bool mix, bool perchannel, const Tsoundoutput& format);
    void stop();
    bool active() const { return recording; }
    // The recording in progress writes what start(filename, mix,
    // perchannel, ...) would.
    bool matches(const std::string& filename, bool mix, bool perchannel) const;
    // Gives `output` the recording's format.
    void applyformat(Tsoundoutput& output) const;

    // A group member that passes its pages on to the mix file; its init and
    // shutdown leave the file alone. Without a mix it takes nothing.
    std::unique_ptr<Tsoundoutput> mixmember();
    // The outputs for the APU's channels 1-4 (index 0-3): all null when the
    // channels are not recorded.
    void channeloutputs(Tsoundoutput* outputs[4]);

    std::string error;  // why the last recording ended early; empty if it did not

private:
    class tpart;
    Tsoundoutputdiskwav* writer(int file) const;
    void write(int file, const uint8_t* page, int32_t frames);

    bool recording = false;
    std::string name;
    bool withmix = false;
    bool withchannels = false;
    Tsoundoutputdiskwav format;  // only its format fields are used
    std::unique_ptr<Tsoundoutputdiskwav> mixwriter;
    std::unique_ptr<Tsoundoutputdiskwav> channelwriters[4];
    std::unique_ptr<tpart> channelparts[4];
};
