// rux-headless: runs a ROM without a window for a set time and reports what
// it did: serial output, test verdicts, speed figures.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>

#include "cart/batteryfile.h"
#include "cart/cartmbc7.h"
#include "cart/romload.h"
#include "core/gb.h"
#include "base/random.h"
#include "base/settings.h"
#include "frontend/savestate.h"
#include "sound/gbsoundrux.h"
#include "sound/soundformat.h"
#include "sound/soundoutputdiskwav.h"
#include "sound/soundoutputgroup.h"
#include "sound/soundoutputnull.h"
#include "tools/headless/options.h"
#include "tools/headless/picturecompare.h"
#include "video/imagefile.h"
#include "video/videocapture.h"
#include "tools/headless/verdict.h"

namespace {

enum exitstatus { exitok = 0, exitfail = 1, exitbad = 2, exitnoverdict = 3 };

// The link port with nothing plugged in, but whose outgoing bytes we see.
class tseriallink : public tgblinkbase {
public:
    tseriallink(tverdict& verdict, bool echo) : verdict(verdict), echo(echo) {}
    void starttransfer(uint8_t data, bool master, bool) override
    {
        if (!master)
            return;
        verdict.serialbyte(data);
        if (echo) {
            std::fputc(data, stdout);
            std::fflush(stdout);
        }
    }

private:
    tverdict& verdict;
    bool echo;
};

double cpuseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
}

void applysettings(const theadlessoptions& options)
{
    setdefaults(savedsettings);
    if (!options.ini.empty())
        loadsettingsfrom(options.ini, savedsettings);
    for (const auto& [key, value] : options.settings)
        if (!setoption(savedsettings, key, value))
            throw std::invalid_argument("unknown setting " + key);
    if (options.systemmode)
        savedsettings.SystemMode = *options.systemmode;
    activatesettings();
}

struct tresult {
    long frames = 0;
    int64_t units = 0;
    tverdictresult verdict = tverdictresult::none;
};

// Sound goes to the WAV file and, when benchmarking, into a sink that
// discards it, so that it is synthesised as a front end would.
void startsound(tgbsoundrux& apu, const theadlessoptions& options)
{
    if (options.wav.empty() && !options.bench)
        return;
    auto group = std::make_unique<tsoundoutputgroup>();
    if (!options.wav.empty()) {
        auto wav = std::make_unique<Tsoundoutputdiskwav>();
        wav->filename = options.wav;
        group->addmember(std::move(wav));
    }
    if (options.bench)
        group->addmember(std::make_unique<tsoundoutputnull>());
    setsoundformat(*group, activesettings);
    apu.configure(activesettings);
    apu.attachoutput(std::move(group));
    apu.startoutput();
}

tresult run(tgb& machine, const theadlessoptions& options, tverdict& verdict)
{
    tresult result;
    double seconds = options.seconds.value_or(10.0);
    int64_t unitlimit = options.frames ? INT64_MAX : static_cast<int64_t>(std::ceil(seconds * unitspersecond));
    long framelimit = options.frames.value_or(LONG_MAX);
    while (result.frames < framelimit && result.units < unitlimit) {
        result.units += machine.runframe();
        machine.sound->clearunderrun();
        result.frames++;
        if (options.verdict) {
            result.verdict = verdict.check(machine);
            if (result.verdict != tverdictresult::none)
                break;
        }
    }
    return result;
}

int comparepicture(const tvideocapture& video, const std::string& expected)
{
    if (!video.hasframe()) {
        std::puts("FAIL: no frame was drawn");
        return exitfail;
    }
    int difference = greydifference(video.lastframe(), loadpicture(expected));
    if (difference < 0) {
        std::puts("FAIL: the pictures differ in size");
        return exitfail;
    }
    bool same = difference <= greytolerance;
    std::printf("%s (largest grey difference %d)\n", same ? "PASS" : "FAIL", difference);
    return same ? exitok : exitfail;
}

// A state that cannot be loaded is a bad argument: the message says why.
void loadstate(tsavestate& states, const std::string& path)
{
    std::string text;
    int result = stateloaded;
    try {
        result = states.loadstatefile(path, false, text, false);
    } catch (const std::exception& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
    if (result == stateneedsrom)
        throw std::runtime_error(path + ": this state was made with another rom: " + text);
    if (result == stateerror)
        throw std::runtime_error(path + ": loadstate returned error: " + text);
}

// CPU time of saving the state into memory and loading it back, each
// averaged over many rounds; the machine ends where it was.
void benchstates(tsavestate& states)
{
    constexpr int rounds = 1000;
    std::vector<uint8_t> image;
    double started = cpuseconds();
    for (int i = 0; i < rounds; i++)
        image = states.saveimage();
    double saving = (cpuseconds() - started) / rounds;
    std::string text;
    started = cpuseconds();
    for (int i = 0; i < rounds; i++)
        states.loadimage(image.data(), image.size(), true, text, true);
    double loading = (cpuseconds() - started) / rounds;
    std::printf("save state: %.3f ms, load state: %.3f ms of CPU time (%zu bytes)\n", saving * 1000,
                loading * 1000, image.size());
}

int runheadless(const theadlessoptions& options)
{
    applysettings(options);
    if (!options.seedfromclock)
        randomseed(options.seed);

    std::string warnings;
    std::unique_ptr<tcart> cart = loadromfile(options.rom, warnings);
    if (!cart) {
        std::cerr << options.rom << ": " << (warnings.empty() ? "could not load" : warnings) << "\n";
        return exitbad;
    }

    tverdict verdict;
    tseriallink link(verdict, options.serial);
    tgbsoundrux apu;
    tvideocapture video(activesettings);
    tgb machine;
    machine.attachdraw(&video.renderer());
    machine.sound = &apu;
    machine.link = &link;
    link.machine = &machine;
    machine.cartramwatch = [&verdict](uint16_t address, uint8_t value) { verdict.resultwrite(address, value); };
    machine.attachcart(std::move(cart));
    if (options.battery) {
        // Saved again when the machine lets go of the cartridge at the end.
        machine.cart->setfilebase(batteryfilebase(options.rom));
        machine.cart->loadbattery();
    }
    if (options.tilt)
        mbc7settilt(options.tilt->first, options.tilt->second);
    machine.reset();
    tsavestate states(machine);
    states.setrom(options.rom);
    if (!options.loadstate.empty())
        loadstate(states, options.loadstate);
    startsound(apu, options);

    double started = cpuseconds();
    tresult result = run(machine, options, verdict);
    double spent = cpuseconds() - started;
    apu.stopoutput();

    if (options.serial)
        std::fflush(stdout);
    if (options.bench) {
        double emulated = static_cast<double>(result.units) / unitspersecond;
        double fps = spent > 0 ? result.frames / spent : 0;
        double speed = spent > 0 ? emulated / spent : 0;
        std::printf("%ld frames in %.3f s of CPU time: %.1f frames per second, %.1f times real time\n",
                    result.frames, spent, fps, speed);
        benchstates(states);
    }
    if (!options.savestate.empty())
        states.savestatefile(options.savestate);
    if (!options.screenshot.empty())
        video.save(options.screenshot);
    if (!options.compare.empty())
        return comparepicture(video, options.compare);
    if (!options.verdict)
        return exitok;
    std::fprintf(stderr, "after %ld frames, %.2f emulated seconds\n", result.frames,
                 static_cast<double>(result.units) / unitspersecond);
    switch (result.verdict) {
    case tverdictresult::pass: std::puts("PASS"); return exitok;
    case tverdictresult::fail: std::puts("FAIL"); return exitfail;
    default: std::puts("no verdict"); return exitnoverdict;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        theadlessoptions options = parseheadlessoptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::fputs(headlessusage, stdout);
            return exitok;
        }
        if (options.version) {
            std::printf("rux-headless %s\n", RUX_VERSION);
            return exitok;
        }
        return runheadless(options);
    } catch (const std::invalid_argument& error) {
        std::cerr << "rux-headless: " << error.what() << "\n" << headlessusage;
        return exitbad;
    } catch (const std::exception& error) {
        std::cerr << "rux-headless: " << error.what() << "\n";
        return exitbad;
    }
}
