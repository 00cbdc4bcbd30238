/*
 * Runs a command-line tool as a separate process and hands back its exit code, terminating signal
 * and printed text for tests to check. Each run goes through start, which forks and executes the
 * tool with its output on two pipes, then finish, which drains those pipes and reaps the process.
 * Both work on one scratch folder, which is also where the WAV helpers put input and look for
 * results, so tests can use bare file names as arguments.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

/** Runs the real lowkraft-render binary in a scratch folder that it removes afterwards. */
class RenderTool : public ::testing::Test
{
protected:
    struct RunResult
    {
        // Stays -1 as well when the pipes or the fork failed, because run then returns a default
        // result.
        int exitCode = -1;    // -1 when the tool was killed or did not end in time
        int killedBy = 0;     // the signal that ended it, if one did
        juce::String out, err;
    };

    struct Limits
    {
        std::optional<rlim_t> fileSizeBytes; // RLIMIT_FSIZE for the tool
        int timeoutSeconds = 120;            // then it is killed and the run fails
    };

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    /** Starts the tool in the folder with its standard output and error on pipes. */
    pid_t start (const juce::StringArray& arguments, const Limits& limits, int& outPipe, int& errPipe) const
    {
        int out[2], err[2];
        if (pipe (out) != 0 || pipe (err) != 0)
            return -1;

        // The argument list is built before the fork, so the child only has system calls left to
        // make. words must not change once argv points into its strings, since growth could move
        // their characters.
        std::vector<std::string> words { LOWKRAFT_RENDER_TOOL };
        for (const auto& argument : arguments)
            words.push_back (argument.toStdString());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);
        const auto workingFolder = folder.getFullPathName().toStdString();

        const pid_t child = fork();
        if (child == 0)
        {
            dup2 (out[1], STDOUT_FILENO);
            dup2 (err[1], STDERR_FILENO);
            // After dup2 the originals are surplus, and the executed tool would otherwise inherit
            // them.
            close (out[0]), close (out[1]), close (err[0]), close (err[1]);
            if (limits.fileSizeBytes)
            {
                // Set in the child, so the test process keeps its own limit. A write beyond it
                // raises SIGXFSZ, which by default ends the tool and then shows up in killedBy.
                const rlimit limit { *limits.fileSizeBytes, *limits.fileSizeBytes };
                setrlimit (RLIMIT_FSIZE, &limit);
            }
            if (chdir (workingFolder.c_str()) == 0)
                execv (argv[0], argv.data());
            // Reached only if chdir or execv failed. _exit skips the exit handlers and buffered
            // output copied from the test process; 127 differs from the codes 1 and 2 that the
            // tests expect of the tool.
            _exit (127);
        }
        // The parent must drop its write ends, or read would never report end of file and finish
        // would wait until the deadline.
        close (out[1]), close (err[1]);
        outPipe = out[0];
        errPipe = err[0];
        return child;
    }

    /** Collects what a started tool prints until it ends (or its time is up), and how it ended. */
    static RunResult finish (pid_t child, int outPipe, int errPipe, int timeoutSeconds)
    {
        RunResult result;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (timeoutSeconds);
        juce::MemoryOutputStream outText, errText;
        // Both pipes are watched together: reading one to its end first could leave the tool
        // blocked on the other once that is full.
        pollfd pipes[] = { { outPipe, POLLIN, 0 }, { errPipe, POLLIN, 0 } };
        bool timedOut = false;
        while (pipes[0].fd >= 0 || pipes[1].fd >= 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                timedOut = true;
                kill (child, SIGKILL);
                break;
            }
            // Waking every 100 ms lets the deadline be checked even while the tool prints nothing.
            if (poll (pipes, 2, 100) <= 0)
                continue;
            for (int i = 0; i < 2; ++i)
            {
                // Any event counts, not just POLLIN, since a closed pipe may report only POLLHUP;
                // the read then returns 0 and the pipe is retired.
                if (pipes[i].fd < 0 || pipes[i].revents == 0)
                    continue;
                char bytes[4096];
                const auto got = read (pipes[i].fd, bytes, sizeof (bytes));
                if (got > 0)
                    (i == 0 ? outText : errText).write (bytes, static_cast<size_t> (got));
                else
                {
                    close (pipes[i].fd);
                    // poll skips negative descriptors, and the loop ends when both are -1.
                    pipes[i].fd = -1;
                }
            }
        }
        for (const auto& p : pipes)
            if (p.fd >= 0)
                close (p.fd);

        int status = 0;
        // Needed after a kill too, so that no zombie remains. A timed-out run normally gives
        // exitCode -1 and killedBy SIGKILL.
        waitpid (child, &status, 0);
        if (! timedOut && WIFEXITED (status))
            result.exitCode = WEXITSTATUS (status);
        if (WIFSIGNALED (status))
            result.killedBy = WTERMSIG (status);
        result.out = outText.toString();
        result.err = errText.toString();
        return result;
    }

    RunResult run (const juce::StringArray& arguments) const { return run (arguments, Limits()); }

    RunResult run (const juce::StringArray& arguments, const Limits& limits) const
    {
        int outPipe = -1, errPipe = -1;
        const auto child = start (arguments, limits, outPipe, errPipe);
        if (child < 0)
            return {};
        return finish (child, outPipe, errPipe, limits.timeoutSeconds);
    }

    void writeWav (const juce::String& name, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits = 32)
    {
        auto file = folder.getChildFile (name);
        file.deleteFile(); // the stream would write on after what is there
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (stream->openedOk());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream once it has been created, so the release comes only after the
        // null check. The writer's destructor completes the file when this method returns.
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }

    std::unique_ptr<juce::AudioFormatReader> openWav (const juce::String& name)
    {
        juce::WavAudioFormat wav;
        auto stream = folder.getChildFile (name).createInputStream();
        if (stream == nullptr)
            return nullptr;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (stream.release(), true));
    }

    // Returns an empty buffer when the file is missing or unreadable, so check the size before
    // indexing samples.
    juce::AudioBuffer<float> readWav (const juce::String& name)
    {
        auto reader = openWav (name);
        juce::AudioBuffer<float> buffer;
        if (reader != nullptr)
        {
            buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        }
        return buffer;
    }

    juce::MemoryBlock bytesOf (const juce::String& name) const
    {
        juce::MemoryBlock bytes;
        folder.getChildFile (name).loadFileAsData (bytes);
        return bytes;
    }

    /** Every entry of the folder, hidden ones too, sorted. */
    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    // createTempFile only picks an unused name; SetUp makes the folder. GoogleTest builds a new
    // fixture object for each test, so tests don't share files.
    juce::File folder = juce::File::createTempFile ("lowkraft-render-test");
};
