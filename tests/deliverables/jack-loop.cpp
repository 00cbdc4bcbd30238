/* lowkraft-jack-loop: the standalone program's partner in a JACK graph, and the tools around it.

     lowkraft-jack-loop signal OUT.wav
         writes the test's bass line: 48 kHz, stereo, 32-bit float, sounding from its first sample
     lowkraft-jack-loop state OUT.state [ID=VALUE...]
         writes a processor state block (the framework's wrapped XML) with those parameter values
     lowkraft-jack-loop settings OUT.settings INPUT-DEVICE OUTPUT-DEVICE [STATE-FILE]
         writes the standalone program's settings file: JACK with those devices (JACK client names),
         the audio input not muted, and the state block as the stored processor state
     lowkraft-jack-loop play CLIENT PROGRAM SIGNAL.wav RECORDING.wav [SECONDS [LEAD-IN [REPEATS]]]
         joins the JACK server (JACK_DEFAULT_SERVER) as CLIENT with two outputs and two inputs and waits
         up to SECONDS (default 60) until the program PROGRAM has connected our outputs to its inputs;
         connects the program's outputs to our inputs and prints "connected"; after LEAD-IN seconds
         (default 1) of silence plays SIGNAL into the program and records what comes back from the
         moment the signal starts until one second after it ends. Prints "playing" when the signal
         starts, then the figures (latency, the server's CPU load, xruns). REPEATS (default 1) plays
         the signal that many times in a row.
     lowkraft-jack-loop load SECONDS
         the server's CPU load (its own figure) over SECONDS, sampled every 100 ms: mean and highest
     lowkraft-jack-loop compare-samples REFERENCE.wav RECORDING.wav
         both aligned on their first sample that is not silent: every sample of REFERENCE equals
         the recording's
     lowkraft-jack-loop compare-levels REFERENCE.wav RECORDING.wav WINDOW-MS TOLERANCE-DB
         both aligned so: the RMS level of each channel in every whole window of REFERENCE is within
         TOLERANCE-DB of the recording's

   Exit status 0 when done or equal, 1 on a difference or failure, 2 on a usage error. Plain C++ on
   libjack, with no framework: the program under test is the only place where the framework runs. */
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Ports, WAV frames and Audio all size themselves by this count, but makeSignal,
// firstSoundingFrame and the round-trip search in play address channels 0 and 1 by number, so
// another value needs changes there too.
constexpr int numChannels = 2;
// The rate of the generated signal. play refuses a server running at another rate than the signal
// file, and the settings file asks for the same 48000 Hz.
constexpr double signalRateHz = 48000.0;

struct Audio
{
    double sampleRate = 0.0;
    std::vector<float> channels[numChannels];

    // Channel 0 speaks for both. Whoever fills an Audio must give both channels the same size,
    // because loops bounded by this length index either channel.
    size_t length() const { return channels[0].size(); }
};

// ---- WAV files: 32-bit float, the format both the render tool and this tool write -----------------
void putU32 (std::string& out, uint32_t v)
{
    // Lowest byte first, as RIFF and the state block need it whatever the host's byte order:
    // 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<char> ((v >> (8 * i)) & 0xff));
}
void putU16 (std::string& out, uint16_t v)
{
    out.push_back (static_cast<char> (v & 0xff));
    out.push_back (static_cast<char> (v >> 8));
}
uint32_t getU32 (const std::string& in, size_t at)
{
    uint32_t v = 0;
    // Starts at the highest byte and shifts it up. The cast to unsigned char matters: where char
    // is signed, a byte of 0x80 or more would otherwise spread ones over the upper bits. The
    // caller must make sure that four bytes exist from the given position.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char> (in[at + static_cast<size_t> (i)]);
    return v;
}
uint16_t getU16 (const std::string& in, size_t at)
{
    return static_cast<uint16_t> (static_cast<unsigned char> (in[at]) | (static_cast<unsigned char> (in[at + 1]) << 8));
}

std::string readFile (const std::string& path)
{
    // Opened at the end so that tellg gives the size before the bytes are read. A file that cannot
    // be opened yields an empty string and no error of its own; readWav then rejects it as too
    // short to be a WAV file.
    std::ifstream file (path, std::ios::binary | std::ios::ate);
    std::string bytes (file ? static_cast<size_t> (file.tellg()) : 0, '\0');
    file.seekg (0);
    file.read (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    return bytes;
}

// Builds the whole file in memory, then writes it in one go. Both channels must hold the same
// number of frames.
bool writeWav (const std::string& path, const Audio& audio)
{
    const auto frames = static_cast<uint32_t> (audio.length());
    const uint32_t dataBytes = frames * numChannels * 4;
    std::string out;
    out += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header make 36, plus the samples.
    putU32 (out, 36 + dataBytes);
    out += "WAVEfmt ";
    putU32 (out, 16);
    putU16 (out, 3); // IEEE float
    putU16 (out, numChannels);
    putU32 (out, static_cast<uint32_t> (audio.sampleRate));
    // Bytes per second, at 48000 Hz with two channels of 4 bytes: 384000. The next field is the
    // size of one frame, 8 bytes.
    putU32 (out, static_cast<uint32_t> (audio.sampleRate) * numChannels * 4);
    putU16 (out, numChannels * 4);
    putU16 (out, 32);
    out += "data";
    putU32 (out, dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (const auto& channel : audio.channels)
        {
            uint32_t bits;
            // Copies the float's bit pattern unchanged, so a value survives writing and reading
            // exactly. compare-samples depends on this, as it accepts no rounding.
            std::memcpy (&bits, &channel[i], 4);
            putU32 (out, bits);
        }

    std::ofstream file (path, std::ios::binary);
    file.write (out.data(), static_cast<std::streamsize> (out.size()));
    return file.good();
}

/** Reads a 32-bit float WAV file with one or two channels (one is read as two equal channels). */
bool readWav (const std::string& path, Audio& audio, std::string& error)
{
    const std::string in = readFile (path);
    if (in.size() < 12 || in.compare (0, 4, "RIFF") != 0 || in.compare (8, 4, "WAVE") != 0)
    {
        error = path + ": not a WAV file";
        return false;
    }

    int channels = 0, bits = 0, format = 0;
    // Walks the chunks after the 12-byte RIFF header and skips unknown ones. The condition
    // guarantees that a chunk's 8-byte header can be read; the data chunk ends the walk.
    for (size_t at = 12; at + 8 <= in.size();)
    {
        const std::string id = in.substr (at, 4);
        const size_t size = getU32 (in, at + 4);
        const size_t body = at + 8;
        // A chunk that claims more bytes than the file holds ends the search, so a truncated data
        // chunk is reported as "no audio data" and never read past the end.
        if (body + size > in.size())
            break;
        if (id == "fmt " && size >= 16)
        {
            format = getU16 (in, body);
            channels = getU16 (in, body + 2);
            audio.sampleRate = getU32 (in, body + 4);
            bits = getU16 (in, body + 14);
            // 0xfffe marks the extensible format, where the real format code sits in the
            // sub-format field at offset 24. Reading its two bytes needs a chunk of at least 26.
            if (format == 0xfffe && size >= 26)
                format = getU16 (in, body + 24); // the sub-format's first two bytes
        }
        else if (id == "data")
        {
            // The format chunk must come before the data. If it does not, the values are still 0
            // and the file is refused here.
            if (format != 3 || bits != 32 || channels < 1 || channels > numChannels)
            {
                error = path + ": not a 32-bit float WAV file with one or two channels";
                return false;
            }
            // Whole frames only: a remainder smaller than one frame is dropped by the division.
            const size_t frames = size / (4 * static_cast<size_t> (channels));
            for (auto& channel : audio.channels)
                channel.resize (frames);
            for (size_t i = 0; i < frames; ++i)
                for (int c = 0; c < numChannels; ++c)
                {
                    // The samples are interleaved. With two channels, frame 3 has its words at 6
                    // and 7. With one channel the min picks word 3 for both outputs, which makes
                    // the two equal channels.
                    const uint32_t word = getU32 (in, body + 4 * (i * static_cast<size_t> (channels) +
                                                                  static_cast<size_t> (std::min (c, channels - 1))));
                    std::memcpy (&audio.channels[c][i], &word, 4);
                }
            return true;
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte: a body of 5
        // bytes at offset 20 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    error = path + ": no audio data";
    return false;
}

// ---- the signal --------------------------------------------------------------------------------
/** A bass line of plucked notes without gaps, E1 to E2, six seconds: a soft saw per note whose
    level falls from the pluck but never reaches silence, so that no stretch of it is quiet. The
    first sample already sounds (the pluck starts at a third of its peak, in mid-phase). */
Audio makeSignal()
{
    struct Note
    {
        double startSeconds, hz;
    };
    // Start times must ascend, since the search below stops at the first note that lies in the
    // future. The last note sounds until the six seconds are over.
    const Note notes[] = { { 0.0, 41.20 },  { 0.375, 41.20 }, { 0.75, 49.00 }, { 1.125, 55.00 }, { 1.5, 82.41 },
                           { 2.25, 73.42 }, { 2.625, 61.74 }, { 3.0, 55.00 },  { 3.75, 41.20 },  { 4.125, 46.25 },
                           { 4.5, 49.00 },  { 4.875, 55.00 }, { 5.25, 41.20 } };
    constexpr double lengthSeconds = 6.0;
    constexpr int numNotes = sizeof (notes) / sizeof (notes[0]);

    Audio audio;
    audio.sampleRate = signalRateHz;
    const auto frames = static_cast<size_t> (lengthSeconds * signalRateHz);
    for (auto& channel : audio.channels)
        channel.resize (frames);

    for (size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double> (i) / signalRateHz;
        int n = 0;
        // Finds the last note that has started. At t = 0.8 s that is the third one (0.75 s, 49
        // Hz), with a local time of 0.05 s.
        while (n + 1 < numNotes && notes[n + 1].startSeconds <= t)
            ++n;
        const double local = t - notes[n].startSeconds;
        // The 4 ms term opens the pluck and the 450 ms term lets it decay. At local time 0 this
        // gives 0.25 + 0.75 * 0.35 = 0.5125. Both factors stay positive, so the envelope remains
        // above 0.25 however long a note lasts.
        const double envelope = 0.25 + 0.75 * (1.0 - 0.65 * std::exp (-local / 0.004)) * std::exp (-local / 0.45);
        double left = 0.0, right = 0.0;
        for (int k = 1; k <= 6; ++k)
        {
            // Phase counts from the note's own start, so each pluck begins alike. The offset of
            // 0.6 keeps the sines away from zero there: the left channel's first sample is about
            // 0.18. Alignment and the round-trip figure rely on a signal that sounds from frame 0.
            const double phase = 2.0 * M_PI * notes[n].hz * k * local + 0.6;
            left += std::sin (phase) / std::pow (k, 1.25);
            // The phase shift per harmonic, together with the lower gain of 0.27, makes the right
            // channel differ from the left, so swapped or merged channels show up in a comparison.
            right += std::sin (phase + 0.2 * k) / std::pow (k, 1.25);
        }
        audio.channels[0][i] = static_cast<float> (0.3 * envelope * left);
        audio.channels[1][i] = static_cast<float> (0.27 * envelope * right);
    }
    return audio;
}

// ---- the processor's state block and the program's settings file -------------------------------

/** The framework's wrapped XML: a magic number, the text's length, the text and a zero byte. */
std::string makeStateBlock (const std::vector<std::string>& assignments)
{
    std::string xml = "<Lowkraft currentPreset=\"Factory/01 Deep Foundation\">";
    for (const auto& assignment : assignments)
    {
        // Splits at the first equals sign, so "a=b=c" sets a to "b=c". Each assignment must
        // contain one; main checks this before calling.
        const auto equals = assignment.find ('=');
        xml += "<PARAM id=\"" + assignment.substr (0, equals) + "\" value=\"" + assignment.substr (equals + 1) + "\"/>";
    }
    xml += "</Lowkraft>";

    std::string block;
    putU32 (block, 0x21324356);
    // The stored length includes the closing zero byte, so the block is 8 bytes longer than this
    // number.
    putU32 (block, static_cast<uint32_t> (xml.size() + 1));
    block += xml;
    block.push_back ('\0');
    return block;
}

/** The framework's own base-64 form: the byte count, a dot, then 6 bits per character, least
    significant bits first. */
std::string frameworkBase64 (const std::string& bytes)
{
    static const char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string (bytes.size()) + ".";
    // Counts bits, not bytes: 3 bytes give exactly 4 characters. When the last group has fewer
    // than 6 bits, its missing high bits stay 0 and no padding character is added.
    const size_t numBits = bytes.size() * 8;
    for (size_t bit = 0; bit < numBits; bit += 6)
    {
        int value = 0;
        // Bit b of the value comes from bit (bit + b) of the data, counted from the lowest bit of
        // the first byte. The single byte 0x01 gives value 1 (A) and then value 0 (a dot), so the
        // text is "1.A.".
        for (size_t b = 0; b < 6 && bit + b < numBits; ++b)
            if ((static_cast<unsigned char> (bytes[(bit + b) / 8]) >> ((bit + b) % 8)) & 1)
                value |= 1 << b;
        text.push_back (alphabet[value]);
    }
    return text;
}

bool writeSettings (const std::string& path, const std::string& inputDevice, const std::string& outputDevice,
                    const std::string& stateFile)
{
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
        << "  <VALUE name=\"audioSetup\">\n"
        << "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"" << outputDevice
        << "\" audioInputDeviceName=\"" << inputDevice
        << "\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"256\" audioDeviceInChans=\"11\" "
           "audioDeviceOutChans=\"11\"/>\n"
        << "  </VALUE>\n"
        << "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n";
    // Without a state file the entry is left out altogether.
    if (!stateFile.empty())
        xml << "  <VALUE name=\"filterState\" val=\"" << frameworkBase64 (readFile (stateFile)) << "\"/>\n";
    xml << "</PROPERTIES>\n";

    std::ofstream file (path, std::ios::binary);
    file << xml.str();
    return file.good();
}

// ---- playing and recording through the server ---------------------------------------------------
struct Loop
{
    // play fills the client, ports, signal and recording before it activates the client. From then
    // on JACK's thread uses them through run, so the vectors must not be resized and the Loop must
    // stay alive until the client is deactivated.
    jack_client_t* client = nullptr;
    jack_port_t* outputs[numChannels]{};
    jack_port_t* inputs[numChannels]{};

    Audio signal, recording;
    // Touched only by run. Both start at 0 and advance together from the first playing cycle, so a
    // frame's index in the recording is its distance in time from the start of the signal.
    size_t playPosition = 0, recordPosition = 0;

    // Moves forward only: play switches from waiting to playing, and run switches from playing to
    // done.
    enum Phase
    {
        waiting,
        playing,
        done
    };
    // The hand-over between the two threads. The release store of done in run pairs with the
    // acquire load in play, which makes the recorded samples visible to play once it sees done.
    std::atomic<int> phase{ waiting };
    std::atomic<int> xruns{ 0 };
    std::atomic<int> xrunsWhilePlaying{ 0 };
    float loudestBeforeSignal = 0.0f; // what the program sent back before the signal (audio thread only)

    static int process (jack_nframes_t numFrames, void* arg) { return static_cast<Loop*> (arg)->run (numFrames); }
    // JACK calls this outside play's own thread, hence the atomic counters. An xrun during the
    // wait or lead-in raises only the total.
    static int xrun (void* arg)
    {
        auto* loop = static_cast<Loop*> (arg);
        ++loop->xruns;
        if (loop->phase.load() == playing)
            ++loop->xrunsWhilePlaying;
        return 0;
    }

    int run (jack_nframes_t numFrames)
    {
        // Read once per cycle, so that both channels and all frames of the block follow the same
        // phase and the signal starts on a block boundary in both.
        const int now = phase.load (std::memory_order_acquire);
        for (int c = 0; c < numChannels; ++c)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (outputs[c], numFrames));
            const auto* in = static_cast<const float*> (jack_port_get_buffer (inputs[c], numFrames));
            for (jack_nframes_t i = 0; i < numFrames; ++i)
            {
                const size_t playAt = playPosition + i, recordAt = recordPosition + i;
                // The output is written in each cycle, silence included, because JACK does not
                // clear the buffer. Past the signal's end zeros go out while the recording runs on
                // for its last second.
                out[i] = (now == playing && playAt < signal.length()) ? signal.channels[c][playAt] : 0.0f;
                // The recording rarely ends on a block boundary. 336000 frames in blocks of 256
                // take 1312.5 blocks, so the last block is stored only in part.
                if (now == playing && recordAt < recording.length())
                    recording.channels[c][recordAt] = in[i];
                if (now == waiting)
                    loudestBeforeSignal = std::max (loudestBeforeSignal, std::abs (in[i]));
            }
        }
        if (now == playing)
        {
            // Advanced after both channels are done; moving them inside the channel loop would
            // shift channel 1 by a block.
            playPosition += numFrames;
            recordPosition += numFrames;
            if (recordPosition >= recording.length())
                phase.store (done, std::memory_order_release);
        }
        return 0;
    }
};

bool portsConnected (jack_client_t* client, const std::string& from, const std::string& to)
{
    jack_port_t* port = jack_port_by_name (client, from.c_str());
    // Both ports must exist before the connection is asked about. While the program is still
    // starting, its ports are missing, and that counts as not connected.
    return port != nullptr && jack_port_by_name (client, to.c_str()) != nullptr &&
           jack_port_connected_to (port, to.c_str());
}

std::string connectionsOf (jack_client_t* client, const std::string& portName)
{
    std::string list;
    if (jack_port_t* port = jack_port_by_name (client, portName.c_str()))
        if (const char** names = jack_port_get_all_connections (client, port))
        {
            for (int i = 0; names[i] != nullptr; ++i)
                list += (list.empty() ? "" : " ") + std::string (names[i]);
            // The list of names ends with a null pointer and belongs to the caller, who must
            // release it with jack_free.
            jack_free (names);
        }
    return list.empty() ? "(none)" : list;
}

int play (const std::string& clientName, const std::string& program, const std::string& signalFile,
          const std::string& recordingFile, double timeoutSeconds, double leadInSeconds, int repeats)
{
    Loop loop;
    std::string error;
    if (!readWav (signalFile, loop.signal, error))
    {
        std::cerr << "lowkraft-jack-loop: " << error << "\n";
        return 1;
    }
    for (auto& channel : loop.signal.channels)
    {
        // A copy is needed, since a vector's insert must not take its range from the vector
        // itself. With 3 repeats it is appended twice; with 1 or less the signal stays as it is.
        const auto once = channel;
        for (int i = 1; i < repeats; ++i)
            channel.insert (channel.end(), once.begin(), once.end());
    }

    jack_status_t status{};
    // JackNoStartServer makes this fail when no server is running, where JACK might otherwise
    // start one by itself.
    loop.client = jack_client_open (clientName.c_str(), JackNoStartServer, &status);
    if (loop.client == nullptr)
    {
        const char* server = std::getenv ("JACK_DEFAULT_SERVER");
        std::cerr << "lowkraft-jack-loop: no JACK server \"" << (server != nullptr ? server : "default")
                  << "\" to join (status 0x" << std::hex << status << std::dec << ")\n";
        return 1;
    }

    const double rate = jack_get_sample_rate (loop.client);
    const auto period = jack_get_buffer_size (loop.client);
    // Nothing here resamples, so at another rate the signal would play at the wrong speed and
    // pitch.
    if (rate != loop.signal.sampleRate)
    {
        std::cerr << "lowkraft-jack-loop: the server runs at " << rate << " Hz, the signal is at "
                  << loop.signal.sampleRate << " Hz\n";
        jack_client_close (loop.client);
        return 1;
    }
    loop.recording.sampleRate = rate;
    // One second (rate frames) longer than the signal, to catch what returns late: 288000 frames
    // at 48 kHz give a recording of 336000. It is allocated here because the audio thread must not
    // allocate.
    for (auto& channel : loop.recording.channels)
        channel.assign (loop.signal.length() + static_cast<size_t> (rate), 0.0f);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto n = std::to_string (c + 1);
        loop.outputs[c] =
            jack_port_register (loop.client, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        loop.inputs[c] =
            jack_port_register (loop.client, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    // Callbacks have to be set before the client is activated. The ports are registered by then
    // too, as run uses them from its first cycle.
    jack_set_process_callback (loop.client, Loop::process, &loop);
    jack_set_xrun_callback (loop.client, Loop::xrun, &loop);
    if (jack_activate (loop.client) != 0)
    {
        std::cerr << "lowkraft-jack-loop: cannot activate the client\n";
        jack_client_close (loop.client);
        return 1;
    }

    // Each exit after activation goes through this, so that the callbacks have stopped before the
    // Loop on this stack frame disappears.
    auto finish = [&] (int result)
    {
        jack_deactivate (loop.client);
        jack_client_close (loop.client);
        return result;
    };

    // The program connects our outputs to its inputs itself once it has opened its device.
    const auto ourName = std::string (jack_get_client_name (loop.client));
    // Port names count from 1 while channels count from 0: channel 0 of the program is in_1 and
    // out_1.
    auto programInput = [&] (int c) { return program + ":in_" + std::to_string (c + 1); };
    auto programOutput = [&] (int c) { return program + ":out_" + std::to_string (c + 1); };
    auto ours = [&] (const char* kind, int c) { return ourName + ":" + kind + std::to_string (c + 1); };
    auto programConnectedUs = [&]
    {
        // Ready means that both of our outputs are connected to the matching inputs and that the
        // program's outputs exist, since those are connected next.
        for (int c = 0; c < numChannels; ++c)
            if (!portsConnected (loop.client, ours ("out_", c), programInput (c)) ||
                jack_port_by_name (loop.client, programOutput (c).c_str()) == nullptr)
                return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);
    while (!programConnectedUs())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::cerr << "lowkraft-jack-loop: within " << timeoutSeconds << " s the program \"" << program
                      << "\" did not connect " << ourName << ":out_1/2 to its inputs " << programInput (0) << "/2\n";
            return finish (1);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    // Connections that already exist are left alone: jack_connect returns an error for them, which
    // would be taken for a failure here.
    for (int c = 0; c < numChannels; ++c)
        if (!portsConnected (loop.client, programOutput (c), ours ("in_", c)) &&
            jack_connect (loop.client, programOutput (c).c_str(), ours ("in_", c).c_str()) != 0)
        {
            std::cerr << "lowkraft-jack-loop: cannot connect " << programOutput (c) << " to " << ours ("in_", c)
                      << "\n";
            return finish (1);
        }

    // endl flushes, so a script reading this through a pipe sees the line at once and can act on
    // it. The same holds for "playing" below.
    std::cout << "connected" << std::endl;

    // The program settles on its final port set before the signal starts.
    std::this_thread::sleep_for (std::chrono::duration<double> (leadInSeconds));
    std::cout << "connections of " << programOutput (0) << ": " << connectionsOf (loop.client, programOutput (0))
              << "\n"
              << "connections of " << programOutput (1) << ": " << connectionsOf (loop.client, programOutput (1))
              << "\n";
    for (int c = 0; c < numChannels; ++c)
    {
        // Zero initialised, so a port that has vanished in the meantime is reported with 0 frames.
        jack_latency_range_t capture{}, playback{};
        if (jack_port_t* port = jack_port_by_name (loop.client, programInput (c).c_str()))
            jack_port_get_latency_range (port, JackCaptureLatency, &capture);
        if (jack_port_t* port = jack_port_by_name (loop.client, programOutput (c).c_str()))
            jack_port_get_latency_range (port, JackPlaybackLatency, &playback);
        std::cout << "latency reported by the server: " << programInput (c) << " capture " << capture.max << " frames, "
                  << programOutput (c) << " playback " << playback.max << " frames\n";
    }

    loop.phase.store (Loop::playing, std::memory_order_release);
    std::cout << "playing" << std::endl;

    double loadSum = 0.0, loadMax = 0.0;
    int loadCount = 0;
    // The playing time plus the connection timeout: 336000 frames at 48 kHz and the default 60 s
    // give 67 s. Without this limit the loop would wait forever if the server dropped the client,
    // as only run can set done.
    const auto playDeadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration<double> (static_cast<double> (loop.recording.length()) / rate + timeoutSeconds);
    while (loop.phase.load (std::memory_order_acquire) != Loop::done)
    {
        if (std::chrono::steady_clock::now() > playDeadline)
        {
            std::cerr << "lowkraft-jack-loop: the server stopped running our client while playing\n";
            return finish (1);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        const double load = jack_cpu_load (loop.client);
        loadSum += load;
        loadMax = std::max (loadMax, load);
        ++loadCount;
    }

    // Safe to read without an atomic: run changes it only while waiting, and that phase ended
    // before the done just seen.
    const float quietBefore = loop.loudestBeforeSignal;
    // Leaves the graph before the analysis and file writing, so these do not run while the client
    // is still being served.
    const int result = finish (0);

    size_t firstSound = 0;
    // Skips frames in which both channels are exactly zero. As playing and recording start in the
    // same cycle, the index found is the round trip: 512 frames at a period of 256 are 2 periods.
    // Any noise from the program, however faint, counts as sound.
    while (firstSound < loop.recording.length() && loop.recording.channels[0][firstSound] == 0.0f &&
           loop.recording.channels[1][firstSound] == 0.0f)
        ++firstSound;

    std::cout << "server: " << rate << " Hz, period " << period << " frames\n"
              << "before the signal the program sent back a peak of " << quietBefore << "\n";
    // Silence is only reported here. The recording is still written and the exit status stays 0;
    // the compare commands are the ones that fail on a silent file.
    if (firstSound < loop.recording.length())
        std::cout << "round trip: " << firstSound << " frames = " << static_cast<double> (firstSound) / period
                  << " periods\n";
    else
        std::cout << "round trip: nothing came back\n";
    std::cout << "server CPU load while playing: mean " << (loadCount > 0 ? loadSum / loadCount : 0.0) << " %, highest "
              << loadMax << " %\n"
              << "xruns: " << loop.xruns.load() << " (while playing " << loop.xrunsWhilePlaying.load() << ")\n";

    if (!writeWav (recordingFile, loop.recording))
    {
        std::cerr << "lowkraft-jack-loop: cannot write " << recordingFile << "\n";
        return 1;
    }
    return result;
}

int measureLoad (double seconds)
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open ("lowkraft-load", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::cerr << "lowkraft-jack-loop: no JACK server to join (status 0x" << std::hex << status << std::dec << ")\n";
        return 1;
    }
    jack_activate (client);
    double sum = 0.0, highest = 0.0;
    int count = 0;
    // Ten samples per second, fractions dropped: 2.5 seconds take 25 samples. Below 0.1 seconds
    // there are none, and the mean is printed as 0.
    for (; count < static_cast<int> (seconds * 10.0); ++count)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        const double load = jack_cpu_load (client);
        sum += load;
        highest = std::max (highest, load);
    }
    jack_deactivate (client);
    jack_client_close (client);
    std::cout << "server CPU load: mean " << (count > 0 ? sum / count : 0.0) << " %, highest " << highest << " %\n";
    return 0;
}

// ---- comparisons -------------------------------------------------------------------------------
size_t firstSoundingFrame (const Audio& audio)
{
    for (size_t i = 0; i < audio.length(); ++i)
        if (audio.channels[0][i] != 0.0f || audio.channels[1][i] != 0.0f)
            return i;
    // The length, one past the last frame, stands for a file that is silent or empty; readAligned
    // tests for exactly this value.
    return audio.length();
}

bool readAligned (const std::string& referenceFile, const std::string& recordingFile, Audio& reference,
                  Audio& recording, size_t& referenceStart, size_t& recordingStart, size_t& length)
{
    std::string error;
    if (!readWav (referenceFile, reference, error) || !readWav (recordingFile, recording, error))
    {
        std::cerr << "lowkraft-jack-loop: " << error << "\n";
        return false;
    }
    referenceStart = firstSoundingFrame (reference);
    recordingStart = firstSoundingFrame (recording);
    if (referenceStart == reference.length() || recordingStart == recording.length())
    {
        std::cerr << "lowkraft-jack-loop: " << (referenceStart == reference.length() ? referenceFile : recordingFile)
                  << " is silent\n";
        return false;
    }
    // The reference decides how much is compared. The recording may be longer, and its surplus is
    // ignored: with 288000 reference frames and a first sound at frame 512 of 336000, the
    // recording has 335488 left, which is enough.
    length = reference.length() - referenceStart;
    if (recording.length() - recordingStart < length)
    {
        std::cerr << "lowkraft-jack-loop: the recording holds " << recording.length() - recordingStart
                  << " frames after its first sound, the reference " << length << "\n";
        return false;
    }
    std::cout << "aligned: reference from frame " << referenceStart << ", recording from frame " << recordingStart
              << ", " << length << " frames compared\n";
    return true;
}

int compareSamples (const std::string& referenceFile, const std::string& recordingFile)
{
    Audio reference, recording;
    size_t referenceStart = 0, recordingStart = 0, length = 0;
    if (!readAligned (referenceFile, recordingFile, reference, recording, referenceStart, recordingStart, length))
        return 1;

    // Starts at the length, above any valid index, so that min works from the first difference on.
    // The channels are scanned one after the other, so min is also what finds the earlier frame of
    // the two.
    size_t differing = 0, firstDifference = length;
    float largest = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        for (size_t i = 0; i < length; ++i)
        {
            const float a = reference.channels[c][referenceStart + i], b = recording.channels[c][recordingStart + i];
            if (a != b)
            {
                // Counts samples, not frames: a frame that differs in both channels adds 2.
                ++differing;
                firstDifference = std::min (firstDifference, i);
                largest = std::max (largest, std::abs (a - b));
            }
        }
    if (differing == 0)
    {
        std::cout << "all " << length << " frames of both channels are equal\n";
        return 0;
    }
    std::cout << differing << " samples differ, the first at aligned frame " << firstDifference
              << ", the largest difference is " << largest << "\n";
    return 1;
}

int compareLevels (const std::string& referenceFile, const std::string& recordingFile, double windowMs,
                   double toleranceDb)
{
    Audio reference, recording;
    size_t referenceStart = 0, recordingStart = 0, length = 0;
    if (!readAligned (referenceFile, recordingFile, reference, recording, referenceStart, recordingStart, length))
        return 1;

    // Whole frames at the reference's rate: 100 ms at 48 kHz are 4800 frames, which divides a
    // six-second signal into 60 windows.
    const auto window = static_cast<size_t> (reference.sampleRate * windowMs / 1000.0);
    auto levelDb = [window] (const std::vector<float>& samples, size_t start)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i)
            sum += static_cast<double> (samples[i]) * samples[i];
        // Ten times the logarithm of the mean square equals twenty times that of the RMS: a
        // constant 0.5 gives about -6.02 dB. The floor of 1e-20 turns digital silence into -200
        // dB, where the logarithm of 0 would be infinite and the difference of two silent windows
        // not a number.
        return 10.0 * std::log10 (std::max (sum / static_cast<double> (window), 1e-20));
    };

    int outside = 0, windows = 0;
    double largest = 0.0;
    // Only whole windows are compared; a shorter rest at the end is left out.
    for (size_t start = 0; start + window <= length; start += window, ++windows)
        for (int c = 0; c < numChannels; ++c)
        {
            const double a = levelDb (reference.channels[c], referenceStart + start);
            const double b = levelDb (recording.channels[c], recordingStart + start);
            largest = std::max (largest, std::abs (a - b));
            if (std::abs (a - b) > toleranceDb)
            {
                // Prints the first ten deviations only, but the counter goes on for the summary
                // and the exit status. A window outside in both channels counts twice.
                if (outside++ < 10)
                    std::cout << "window at " << static_cast<double> (start) / reference.sampleRate << " s, channel "
                              << c + 1 << ": reference " << a << " dB, recording " << b << " dB\n";
            }
        }
    std::cout << windows << " windows of " << windowMs << " ms per channel; largest level difference " << largest
              << " dB; " << outside << " outside " << toleranceDb << " dB\n";
    // A reference shorter than one window compares nothing, and that must not pass as equal.
    return outside == 0 && windows > 0 ? 0 : 1;
}

int usage()
{
    std::cerr
        << "usage: lowkraft-jack-loop signal OUT.wav\n"
           "       lowkraft-jack-loop state OUT.state [ID=VALUE...]\n"
           "       lowkraft-jack-loop settings OUT.settings INPUT-DEVICE OUTPUT-DEVICE [STATE-FILE]\n"
           "       lowkraft-jack-loop play CLIENT PROGRAM SIGNAL.wav RECORDING.wav [SECONDS [LEAD-IN [REPEATS]]]\n"
           "       lowkraft-jack-loop load SECONDS\n"
           "       lowkraft-jack-loop compare-samples REFERENCE.wav RECORDING.wav\n"
           "       lowkraft-jack-loop compare-levels REFERENCE.wav RECORDING.wav WINDOW-MS TOLERANCE-DB\n";
    // Kept apart from 1, so that a calling script can tell a wrong command line from a failed
    // comparison.
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    if (args.empty())
        return usage();
    const auto& command = args[0];

    if (command == "signal" && args.size() == 2)
        return writeWav (args[1], makeSignal()) ? 0 : 1;

    if (command == "state" && args.size() >= 2)
    {
        // All assignments are checked before the output is opened, so a usage error does not
        // truncate an existing file.
        for (size_t i = 2; i < args.size(); ++i)
            if (args[i].find ('=') == std::string::npos)
                return usage();
        std::ofstream file (args[1], std::ios::binary);
        // With no assignments the range is empty and the block holds just the outer element.
        const auto block = makeStateBlock ({ args.begin() + 2, args.end() });
        file.write (block.data(), static_cast<std::streamsize> (block.size()));
        return file.good() ? 0 : 1;
    }

    if (command == "settings" && (args.size() == 4 || args.size() == 5))
        return writeSettings (args[1], args[2], args[3], args.size() == 5 ? args[4] : std::string()) ? 0 : 1;

    if (command == "play" && args.size() >= 5 && args.size() <= 8)
        return play (args[1], args[2], args[3], args[4], args.size() >= 6 ? std::stod (args[5]) : 60.0,
                     args.size() >= 7 ? std::stod (args[6]) : 1.0, args.size() == 8 ? std::stoi (args[7]) : 1);

    if (command == "load" && args.size() == 2)
        return measureLoad (std::stod (args[1]));

    if (command == "compare-samples" && args.size() == 3)
        return compareSamples (args[1], args[2]);

    if (command == "compare-levels" && args.size() == 5)
        return compareLevels (args[1], args[2], std::stod (args[3]), std::stod (args[4]));

    // Reached by an unknown command and also by a known one with the wrong number of arguments,
    // since each test above includes the count.
    return usage();
}
