#include "ConvolutionEngineImpl.h"

#if QUORVEL_PARTITIONED_CONVOLUTION

#include <zita-convolver.h>

#include <pthread.h>
#include <semaphore.h>

#include <array>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The partitioned engine. A response is cut into segments that grow with their distance from the
// start: the first taps (up to 256) in partitions of 64 on the audio thread (see SpectralFilter), then
// uniform partitions of 256, 1024 and 8192 samples, each size a segment of its own: our
// SpectralFilter where it runs in the callback, a zita-convolver on a worker. The audio thread
// computes the short segments as their blocks complete (a few microseconds each); such a
// segment starts one partition in, its output for a block due as the block completes.
// Worker threads compute the long ones (most of a reverb's cost), each within a partition of
// time: such a segment starts two partitions in, its output for a block due one partition after
// the block is complete. Nothing is delayed: the output is the exact convolution, with no
// latency, whatever the host's block sizes. (Waking a thread costs more than computing a short
// segment, so only partitions of 1024 and up are worth a worker; the 1024 one in the callback
// would make every sixteenth 64-sample callback several times dearer than the others. A
// partition shorter than four host blocks runs in the callback: there it costs less than on a
// worker woken that often, and adds little to any one callback.)
//
// zita-convolver's own threads are not used: they are detached (no join on release), and a level
// whose thread has not started yet is computed on the caller's thread. Each segment here is a
// zita-convolver of one level that runs on the thread that calls it, and the threads are ours.
//
// A late partition (real time): when a worker's block is not ready when due, the audio thread
// leaves that segment's contribution out for the whole block and counts it; it never waits. A
// worker that falls so far behind that its input was overwritten starts that segment afresh from
// the newest block (its part of the tail then builds up again). Either way the output only loses
// part of the tail for a while: it is never louder than the convolution would be.
// Non-realtime, the audio thread waits for each block and for a response being loaded, so a render
// is the same every time.

namespace qv
{
namespace
{
constexpr int headTaps = 64;
constexpr std::array<int, 4> partitionSizes { 64, 256, 1024, 8192 }; // 8192: zita-convolver's largest
constexpr int inputRingSize = 4 * 8192;
constexpr int longPartition = 1024;

// A worker has one partition of time for its block; blocks close to the partition's length leave
// it too little, so such segments stay on the audio thread, and so do the short ones, whose blocks
// cost less than waking a thread for them.
constexpr bool isWorkerPartition (int partition, int maxBlockSize)
{
    return partition >= std::max (longPartition, 4 * maxBlockSize);
}

// Where a segment's taps start. The audio thread computes a block the moment it completes, so its
// segments can start one partition in; a worker's output is due a partition after the block, so
// its segments start two partitions in. The later a segment starts for its partition size, the
// fewer partitions the segment before it needs (the cost of a segment per sample grows with
// its number of partitions).
constexpr int levelStart (int partition, int maxBlockSize)
{
    return isWorkerPartition (partition, maxBlockSize) ? 2 * partition : partition;
}

// FFTW's planner is not thread-safe: every zita-convolver is configured and destroyed under it.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

//==============================================================================
// One segment: uniform partitions of one size, run by whichever thread calls process().
class Segment
{
public:
    Segment (const juce::AudioBuffer<float>& ir, int start, int length, int partition)
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        const auto p = (uint32_t) partition;
        conv.set_options (Convproc::OPT_VECTOR_MODE); // its SIMD multiply-add, twice as fast
        if (conv.configure (2, 2, (uint32_t) length, p, p, p, 0.5f) != 0)
            throw std::runtime_error ("zita-convolver refused a segment");

        for (uint32_t ch = 0; ch < 2; ++ch)
        {
            auto* data = const_cast<float*> (ir.getReadPointer (std::min ((int) ch, ir.getNumChannels() - 1), start));
            conv.impdata_create (ch, ch, 1, data, 0, length);
        }
        restart();
    }

    ~Segment()
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        conv.stop_process();
        conv.cleanup();
    }

    // Clears the history. With one level and the partition as quantum, zita starts no thread.
    void restart() noexcept
    {
        if (conv.state() == Convproc::ST_PROC)
            conv.stop_process();
        conv.check_stop();
        conv.start_process (0, SCHED_OTHER);
    }

    float* input (int ch) const noexcept { return conv.inpdata ((uint32_t) ch); }
    const float* output (int ch) const noexcept { return conv.outdata ((uint32_t) ch); }
    void process() noexcept { conv.process (true); }

private:
    Convproc conv;
};

//==============================================================================
// acc += x h over n complex values held as real parts then imaginary parts, the form the
// compiler vectorises. On x86-64 the build targets the baseline; a copy for AVX2 is chosen at
// load time where the processor has it. Neither forms fused multiply-adds, so both give the
// same bits (a render is the same on any machine).
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
__attribute__ ((target_clones ("avx2", "default")))
#endif
void multiplyAdd (float* __restrict accRe, float* __restrict accIm, const float* __restrict xRe, const float* __restrict xIm,
                  const float* __restrict hRe, const float* __restrict hIm, int n) noexcept
{
    for (int b = 0; b < n; ++b)
    {
        accRe[b] += xRe[b] * hRe[b] - xIm[b] * hIm[b];
        accIm[b] += xRe[b] * hIm[b] + xIm[b] * hRe[b];
    }
}

//==============================================================================
// Uniform partitions of `block` taps in the frequency domain, on the audio thread (overlap-save:
// each block's output is the second half of the inverse FFT of sum_k X(m - k) H(k), X(m) the
// spectrum of blocks m - 1 and m). When block m is complete, one forward and one inverse FFT
// give its output, the convolution with the taps from `start` on for the times of block m.
//
// The head (start 0, blocks of 64) is the zero-latency one: when a callback brings a whole
// block at once, that block's own partition is in the sum and its output is due at once. A block
// that comes in pieces cannot wait for its own spectrum: its first 64 taps are a direct filter,
// sample by sample (in Response), and the later partitions are summed as the block starts.
// Either way it is the exact convolution with no latency. The longer segments that run in the
// callback use the same arithmetic, their output placed a partition later.
class SpectralFilter
{
public:
    // Taps [start, start + length) of the response, in partitions of block.
    SpectralFilter (const juce::AudioBuffer<float>& ir, int start, int length, int blockSize)
        : block (blockSize), size (2 * blockSize), bins (blockSize + 1),
          stride ((blockSize + 1 + 7) / 8 * 8),
          numPartitions (std::max (1, (length + blockSize - 1) / blockSize))
    {
        {
            const std::lock_guard<std::mutex> lock (plannerLock());
            time = fftwf_alloc_real ((size_t) size);
            spectrum = fftwf_alloc_complex ((size_t) bins);
            forward = fftwf_plan_dft_r2c_1d (size, time, spectrum, FFTW_ESTIMATE);
            inverse = fftwf_plan_dft_c2r_1d (size, spectrum, time, FFTW_ESTIMATE);
        }
        if (time == nullptr || spectrum == nullptr || forward == nullptr || inverse == nullptr)
        {
            destroy();
            throw std::runtime_error ("no FFT for a segment");
        }

        accumulator.assign ((size_t) (2 * stride), 0.0f);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto* h = ir.getReadPointer (std::min ((int) ch, ir.getNumChannels() - 1), start);
            partitions[ch].assign ((size_t) (numPartitions * 2 * stride), 0.0f);
            history[ch].assign ((size_t) (numPartitions * 2 * stride), 0.0f);
            frame[ch].assign ((size_t) size, 0.0f);
            tail[ch].assign ((size_t) block, 0.0f);
            for (int k = 0; k < numPartitions; ++k)
            {
                // The inverse FFT's scale is folded into the taps.
                std::fill (time, time + size, 0.0f);
                for (int i = 0; i < block && k * block + i < length; ++i)
                    time[i] = h[k * block + i] / (float) size;
                fftwf_execute_dft_r2c (forward, time, spectrum);
                auto* re = partitions[ch].data() + (size_t) (k * 2 * stride);
                for (int b = 0; b < bins; ++b)
                {
                    re[b] = spectrum[b][0];
                    re[stride + b] = spectrum[b][1];
                }
            }
        }
        reset();
    }

    ~SpectralFilter() { destroy(); }

    void reset() noexcept
    {
        for (auto* buffers : { &history, &frame, &tail })
            for (auto& b : *buffers)
                std::fill (b.begin(), b.end(), 0.0f);
        newest = 0;
    }

    int getBlockSize() const noexcept { return block; }

    // Block input, the samples [at, at + n) of the current block.
    void write (int ch, const float* x, int at, int n) noexcept
    {
        std::copy (x, x + n, frame[(size_t) ch].begin() + block + at);
    }

    // The current block is complete: its spectrum joins the history. With whole, its output
    // (all partitions) goes to out[ch][0, block); otherwise (the head) the output was made as it came.
    void completeBlock (float* const* out, int numChannels, bool whole) noexcept
    {
        newest = newest == 0 ? numPartitions - 1 : newest - 1;
        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto& f = frame[ch];
            std::copy (f.begin(), f.end(), time);
            fftwf_execute_dft_r2c (forward, time, spectrum);
            auto* x = history[ch].data() + (size_t) (newest * 2 * stride);
            for (int b = 0; b < bins; ++b)
            {
                x[b] = spectrum[b][0];
                x[stride + b] = spectrum[b][1];
            }
            std::copy (f.begin() + block, f.end(), f.begin());

            if (whole && (int) ch < numChannels)
            {
                sum (ch, newest, 0);
                std::copy (time + block, time + size, out[ch]);
            }
        }
    }

    // A block that comes in pieces starts: the partitions after the first, summed now from the
    // spectra of blocks m - 1, m - 2, ... (block m's own slot, the one before the newest, is not read).
    void startPartialBlock() noexcept
    {
        const auto current = newest == 0 ? numPartitions - 1 : newest - 1;
        for (size_t ch = 0; ch < 2; ++ch)
        {
            sum (ch, current, 1);
            std::copy (time + block, time + size, tail[ch].begin());
        }
    }

    // The later partitions' output for the current block, when it comes in pieces.
    const float* partialTail (int ch) const noexcept { return tail[(size_t) ch].data(); }

private:
    // The inverse FFT of sum over k >= first of X(m - k) H(k), into time; block m's spectrum is
    // (or would be) in the history's slot current, and older blocks follow it.
    void sum (size_t ch, int current, int first) noexcept
    {
        auto* accRe = accumulator.data();
        auto* accIm = accumulator.data() + stride;
        std::fill (accumulator.begin(), accumulator.end(), 0.0f);
        for (int k = first; k < numPartitions; ++k)
        {
            const auto slot = (current + k) % numPartitions;
            const auto* x = history[ch].data() + (size_t) (slot * 2 * stride);
            const auto* h = partitions[ch].data() + (size_t) (k * 2 * stride);
            multiplyAdd (accRe, accIm, x, x + stride, h, h + stride, stride);
        }
        for (int b = 0; b < bins; ++b)
        {
            spectrum[b][0] = accRe[b];
            spectrum[b][1] = accIm[b];
        }
        fftwf_execute_dft_c2r (inverse, spectrum, time);
    }

    void destroy() noexcept
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        if (forward != nullptr)
            fftwf_destroy_plan (forward);
        if (inverse != nullptr)
            fftwf_destroy_plan (inverse);
        fftwf_free (time);
        fftwf_free (spectrum);
        forward = inverse = nullptr;
        time = nullptr;
        spectrum = nullptr;
    }

    const int block, size, bins;
    const int stride; // bins rounded up for the vector loop; the padding stays 0
    const int numPartitions;
    // Per channel, each partition's spectrum and each past block's, real parts then imaginary.
    std::array<std::vector<float>, 2> partitions, history;
    std::vector<float> accumulator;
    int newest = 0; // the history's slot of the newest block
    std::array<std::vector<float>, 2> frame; // blocks m - 1 and m
    std::array<std::vector<float>, 2> tail;
    float* time = nullptr;
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forward = nullptr, inverse = nullptr;
};

//==============================================================================
struct Level
{
    int partition = 0, start = 0;
    bool onWorker = false;
    std::unique_ptr<Segment> segment;        // on a worker (zita-convolver)
    std::unique_ptr<SpectralFilter> filter;  // or in the callback

    // Output by stream position: block m of the segment covers [m P + start, (m + 1) P + start).
    std::array<std::vector<float>, 2> ring;
    int ringMask = 0;

    // Worker segments: blocks asked for (audio thread), finished (worker), and the first block
    // that counts after a restart (worker).
    std::atomic<std::int64_t> requested { 0 }, completed { 0 }, validFrom { 0 };
    std::int64_t lateBlock = -1; // audio thread: the block found late, left out whole
    std::atomic<bool> quit { false }, held { false };
    sem_t wake;
    std::thread thread;
};

//==============================================================================
// One response, built off the audio thread, with the worker threads of its long segments.
class Response
{
public:
    Response (const juce::AudioBuffer<float>& response, int maxBlockSize)
        : irSize (response.getNumSamples())
    {
        // Reversed head taps, so each output sample is one dot product over the history.
        const auto taps = std::min (headTaps, irSize);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* h = response.getReadPointer (std::min (ch, response.getNumChannels() - 1));
            reversedHead[(size_t) ch].fill (0.0f);
            for (int j = 0; j < taps; ++j)
                reversedHead[(size_t) ch][(size_t) (headTaps - 1 - j)] = h[j];
            history[(size_t) ch].fill (0.0f);
        }

        head = std::make_unique<SpectralFilter> (response, 0, std::min (irSize, levelStart (partitionSizes[1], maxBlockSize)), headTaps);

        for (size_t k = 1; k < partitionSizes.size(); ++k) // the first size is the head's
        {
            const auto partition = partitionSizes[k];
            const auto start = levelStart (partition, maxBlockSize);
            if (start >= irSize)
                break;
            const auto end = k + 1 < partitionSizes.size() ? std::min (irSize, levelStart (partitionSizes[k + 1], maxBlockSize)) : irSize;

            auto level = std::make_unique<Level>();
            level->partition = partition;
            level->start = start;
            level->onWorker = isWorkerPartition (partition, maxBlockSize);
            // The callback's segments are our own: zita-convolver's are built for its threads
            // (its multiply-add, buffer clearing and copies cost more than the FFTs there).
            if (level->onWorker)
                level->segment = std::make_unique<Segment> (response, start, end - start, partition);
            else
                level->filter = std::make_unique<SpectralFilter> (response, start, end - start, partition);
            for (auto& r : level->ring)
                r.assign ((size_t) (4 * partition), 0.0f);
            level->ringMask = 4 * partition - 1;
            hasWorkers = hasWorkers || level->onWorker;
            levels.push_back (std::move (level));
        }

        if (hasWorkers)
        {
            for (auto& ring : inputRing)
            {
                ring.reset (new std::atomic<float>[inputRingSize]);
                for (int i = 0; i < inputRingSize; ++i)
                    ring[i].store (0.0f, std::memory_order_relaxed);
            }

            for (size_t k = 0; k < levels.size(); ++k)
            {
                auto& level = *levels[k];
                if (! level.onWorker)
                    continue;
                sem_init (&level.wake, 0, 0);
                try
                {
                    level.thread = std::thread ([this, &level, k] { runWorker (level, (int) k); });
                }
                catch (const std::system_error&)
                {
                    // No thread to be had: the segment runs in the callback, late for nothing.
                    sem_destroy (&level.wake);
                    level.onWorker = false;
                }
            }
        }
    }

    ~Response()
    {
        for (auto& level : levels)
        {
            if (! level->onWorker)
                continue;
            level->quit.store (true, std::memory_order_release);
            sem_post (&level->wake);
            level->thread.join();
            sem_destroy (&level->wake);
        }
    }

    int getIRSize() const noexcept { return irSize; }
    int getNumThreads() const noexcept
    {
        return (int) std::count_if (levels.begin(), levels.end(), [] (const auto& l) { return l->onWorker; });
    }

    void holdWorkers (bool hold) noexcept
    {
        for (auto& level : levels)
            level->held.store (hold, std::memory_order_relaxed);
    }

    // Waits for the workers' blocks in progress, then clears everything.
    void reset() noexcept
    {
        for (auto& level : levels)
        {
            int spins = 0;
            while (level->onWorker && level->completed.load (std::memory_order_acquire) < level->requested.load (std::memory_order_relaxed)
                   && ! level->held.load (std::memory_order_relaxed))
                pause (spins);
        }

        for (auto& h : history)
            h.fill (0.0f);
        head->reset();
        position = 0;
        inputWriting.store (0, std::memory_order_relaxed);
        for (auto& ring : inputRing)
            if (ring != nullptr)
                for (int i = 0; i < inputRingSize; ++i)
                    ring[i].store (0.0f, std::memory_order_relaxed);

        for (auto& level : levels)
        {
            if (level->filter != nullptr)
                level->filter->reset();
            else
                level->segment->restart();
            for (auto& r : level->ring)
                std::fill (r.begin(), r.end(), 0.0f);
            level->lateBlock = -1;
            level->validFrom.store (0, std::memory_order_relaxed);
            level->requested.store (0, std::memory_order_relaxed);
            level->completed.store (0, std::memory_order_release);
        }
    }

    // in may equal out. Channels beyond the first numChannels are fed silence.
    void process (const float* const* in, float* const* out, int numChannels, int numSamples,
                  bool nonRealtime, std::atomic<std::uint64_t>& late) noexcept
    {
        for (int done = 0; done < numSamples;)
        {
            // Segments end on the 64-sample grid, where blocks of every partition complete.
            const auto n = std::min (numSamples - done, headTaps - (int) (position % headTaps));
            processSegment (in, out, numChannels, done, n, nonRealtime, late);
            done += n;
        }
    }

private:
    void processSegment (const float* const* in, float* const* out, int numChannels, int offset, int n,
                         bool nonRealtime, std::atomic<std::uint64_t>& late) noexcept
    {
        const auto t0 = position;

        // Input: the direct filter's history, the audio thread's segments, the workers' ring.
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& h = history[(size_t) ch];
            if (ch < numChannels)
                std::copy (in[ch] + offset, in[ch] + offset + n, h.begin() + headTaps);
            else
                std::fill (h.begin() + headTaps, h.begin() + headTaps + n, 0.0f);
        }

        // A block that comes whole is computed from its own spectrum, once it is in.
        const auto atBlock = (int) (t0 % headTaps);
        const auto whole = atBlock == 0 && n == headTaps;
        if (atBlock == 0 && ! whole)
            head->startPartialBlock();
        for (int ch = 0; ch < 2; ++ch)
            head->write (ch, history[(size_t) ch].data() + headTaps, atBlock, n);

        for (auto& level : levels)
        {
            if (level->onWorker)
                continue;
            const auto at = (int) (t0 % level->partition);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto* x = history[(size_t) ch].data() + headTaps;
                if (level->filter != nullptr)
                    level->filter->write (ch, x, at, n);
                else
                    std::copy (x, x + n, level->segment->input (ch) + at);
            }
        }

        if (hasWorkers)
        {
            // A worker that reads a block checks this before and after, so it never uses samples
            // overwritten meanwhile.
            inputWriting.store (t0 + n, std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_release);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    inputRing[(size_t) ch][(t0 + i) & (inputRingSize - 1)].store (history[(size_t) ch][(size_t) (headTaps + i)],
                                                                                 std::memory_order_relaxed);
        }

        // Output: the head, then each segment's ring. A block in pieces has its first taps as a
        // direct filter: longer pieces take the taps one at a time across the piece (vectorised),
        // short ones a dot product per sample.
        if (whole)
        {
            float* const o[2] { out[0] + offset, numChannels > 1 ? out[1] + offset : nullptr };
            head->completeBlock (o, numChannels, true);
        }
        for (int ch = 0; ch < numChannels && ! whole; ++ch)
        {
            const auto* h = history[(size_t) ch].data();
            const auto* taps = reversedHead[(size_t) ch].data();
            auto* o = out[ch] + offset;
            if (n >= 16)
            {
                // Sixteen outputs at a time held in registers across the taps, each summed tap by
                // tap in order from zero.
                int i0 = 0;
                for (; i0 + 16 <= n; i0 += 16)
                {
                    float acc[16] {};
                    for (int k = 0; k < headTaps; ++k)
                    {
                        const auto t = taps[k];
                        if (t == 0.0f)
                            continue;
                        const auto* x = h + k + 1 + i0;
                        for (int j = 0; j < 16; ++j)
                            acc[j] = acc[j] + x[j] * t;
                    }
                    std::copy (acc, acc + 16, o + i0);
                }
                for (; i0 < n; ++i0)
                {
                    auto acc = 0.0f;
                    for (int k = 0; k < headTaps; ++k)
                        if (taps[k] != 0.0f)
                            acc = acc + h[k + 1 + i0] * taps[k];
                    o[i0] = acc;
                }
                continue;
            }
            for (int i = 0; i < n; ++i)
            {
                const auto* x = h + i + 1;
                float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
                for (int j = 0; j < headTaps; j += 4)
                {
                    a0 += taps[j] * x[j];
                    a1 += taps[j + 1] * x[j + 1];
                    a2 += taps[j + 2] * x[j + 2];
                    a3 += taps[j + 3] * x[j + 3];
                }
                o[i] = (a0 + a1) + (a2 + a3);
            }
        }

        if (! whole)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto* t = head->partialTail (ch) + atBlock;
                auto* o = out[ch] + offset;
                for (int i = 0; i < n; ++i)
                    o[i] += t[i];
            }

        for (auto& level : levels)
            addLevelOutput (*level, out, numChannels, offset, t0, n, nonRealtime, late);

        for (auto& h : history)
            std::copy (h.begin() + n, h.begin() + n + headTaps, h.begin());

        position = t0 + n;
        if (! whole && position % headTaps == 0)
            head->completeBlock (nullptr, 0, false);

        // Blocks completed by this segment.
        for (auto& level : levels)
        {
            if (position % level->partition != 0)
                continue;
            const auto block = position / level->partition - 1;

            if (level->onWorker)
            {
                level->requested.store (block + 1, std::memory_order_release);
                sem_post (&level->wake);
                continue;
            }

            // Blocks start on multiples of the partition, which the ring's length is: no wrapping.
            const auto at = (size_t) ((block * level->partition + level->start) & level->ringMask);
            if (level->filter != nullptr)
            {
                float* const o[2] { level->ring[0].data() + at, level->ring[1].data() + at };
                level->filter->completeBlock (o, 2, true);
                continue;
            }

            level->segment->process();
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto* result = level->segment->output (ch);
                std::copy (result, result + level->partition, level->ring[(size_t) ch].begin() + (std::ptrdiff_t) at);
            }
        }
    }

    void addLevelOutput (Level& level, float* const* out, int numChannels, int offset, std::int64_t t0, int n,
                         bool nonRealtime, std::atomic<std::uint64_t>& late) noexcept
    {
        if (t0 < level.start)
            return;

        if (level.onWorker)
        {
            const auto block = (t0 - level.start) / level.partition;
            if (block == level.lateBlock)
                return;

            auto completed = level.completed.load (std::memory_order_acquire);
            if (completed <= block && nonRealtime)
            {
                for (int spins = 0; completed <= block; completed = level.completed.load (std::memory_order_acquire))
                    pause (spins);
            }
            if (block < level.validFrom.load (std::memory_order_relaxed))
                return;
            if (completed <= block)
            {
                level.lateBlock = block;
                late.fetch_add (1, std::memory_order_relaxed);
                return;
            }
        }

        // A segment lies within one 64-sample block, and so within the ring without wrapping.
        const auto at = (size_t) (t0 & level.ringMask);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* ring = level.ring[(size_t) ch].data() + at;
            auto* o = out[ch] + offset;
            for (int i = 0; i < n; ++i)
                o[i] += ring[i];
        }
    }

    void runWorker (Level& level, int index)
    {
        juce::ScopedNoDenormals noDenormals;
        juce::Thread::setCurrentThreadName ("qv conv " + juce::String (level.partition));

        // Above ordinary threads where the system allows it, shorter partitions first; below any
        // real-time audio thread.
        sched_param param {};
        param.sched_priority = std::max (1, 6 - index);
        pthread_setschedparam (pthread_self(), SCHED_FIFO, &param);

        const auto partition = level.partition;
        while (true)
        {
            sem_wait (&level.wake);
            if (level.quit.load (std::memory_order_acquire))
                return;

            for (;;)
            {
                while (level.held.load (std::memory_order_relaxed) && ! level.quit.load (std::memory_order_relaxed))
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                if (level.quit.load (std::memory_order_acquire))
                    return;

                const auto block = level.completed.load (std::memory_order_relaxed);
                const auto requested = level.requested.load (std::memory_order_acquire);
                if (block >= requested)
                    break;

                const auto first = block * partition;
                const auto overwritten = [&] { return inputWriting.load (std::memory_order_relaxed) - first > inputRingSize; };

                auto fresh = ! overwritten();
                if (fresh)
                {
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        auto* dest = level.segment->input (ch);
                        const auto& ring = inputRing[(size_t) ch];
                        for (int i = 0; i < partition; ++i)
                            dest[i] = ring[(first + i) & (inputRingSize - 1)].load (std::memory_order_relaxed);
                    }
                    std::atomic_thread_fence (std::memory_order_acquire);
                    fresh = ! overwritten();
                }

                if (! fresh)
                {
                    // Too far behind: start afresh from the blocks still to come.
                    level.segment->restart();
                    level.validFrom.store (requested, std::memory_order_relaxed);
                    level.completed.store (requested, std::memory_order_release);
                    continue;
                }

                level.segment->process();
                const auto at = (size_t) ((first + level.start) & level.ringMask);
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto* result = level.segment->output (ch);
                    std::copy (result, result + partition, level.ring[(size_t) ch].begin() + (std::ptrdiff_t) at);
                }
                level.completed.store (block + 1, std::memory_order_release);
            }
        }
    }

    const int irSize;
    std::array<std::array<float, headTaps>, 2> reversedHead {};
    std::array<std::array<float, 2 * headTaps>, 2> history {}; // the last 64 inputs, then the segment's
    std::int64_t position = 0;

    std::unique_ptr<SpectralFilter> head; // taps from 0 up to the first segment
    std::vector<std::unique_ptr<Level>> levels;
    bool hasWorkers = false;
    std::array<std::unique_ptr<std::atomic<float>[]>, 2> inputRing;
    std::atomic<std::int64_t> inputWriting { 0 };
};

//==============================================================================
class PartitionedEngine final : public ConvolutionEngine::Engine
{
public:
    PartitionedEngine() { sem_init (&loaderWake, 0, 0); }

    ~PartitionedEngine() override
    {
        release();
        sem_destroy (&loaderWake);
    }

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        release();

        sampleRate = spec.sampleRate;
        maxBlockSize = (int) std::max<juce::uint32> (1, spec.maximumBlockSize);
        for (auto& b : scratch)
            b.assign ((size_t) maxBlockSize, 0.0f);
        crossfade.reset (spec.sampleRate, 0.05);
        crossfade.setCurrentAndTargetValue (1.0f);

        // The latest response, built here and now, as JUCE's engine does in its prepare.
        ImpulseRequest request;
        bool hasRequest = false;
        {
            const std::lock_guard<std::mutex> lock (requestLock);
            std::swap (hasRequest, requestWaiting);
            request = pendingRequest;
            finishedRequests.store (postedRequests.load (std::memory_order_relaxed), std::memory_order_release);
        }
        if (hasRequest)
            if (auto read = request.read())
                source = std::move (read);
        if (source != nullptr)
            current.reset (build (*source, false));
        currentSize.store (current != nullptr ? current->getIRSize() : 0, std::memory_order_relaxed);

        quitLoader.store (false, std::memory_order_relaxed);
        loader = std::thread ([this] { runLoader(); });
    }

    void release() override
    {
        if (loader.joinable())
        {
            quitLoader.store (true, std::memory_order_release);
            sem_post (&loaderWake);
            loader.join();
        }

        emptyTrash();
        delete pending.exchange (nullptr, std::memory_order_acq_rel);
        current.reset();
        previous.reset();
        retiring.reset();
        currentSize.store (0, std::memory_order_relaxed);
    }

    void reset() noexcept override
    {
        crossfade.setCurrentAndTargetValue (1.0f);
        if (current != nullptr)
            current->reset();
        retire (std::move (previous));
    }

    void load (const ImpulseRequest& request) override
    {
        {
            const std::lock_guard<std::mutex> lock (requestLock);
            pendingRequest = request;
            requestWaiting = true;
            postedRequests.fetch_add (1, std::memory_order_release);
        }
        sem_post (&loaderWake);
    }

    int getCurrentIRSize() const override { return currentSize.load (std::memory_order_relaxed); }

    bool isBuilding() const noexcept override
    {
        return finishedRequests.load (std::memory_order_acquire) < postedRequests.load (std::memory_order_acquire);
    }

    bool isLoading() const noexcept override
    {
        return isBuilding() || pending.load (std::memory_order_acquire) != nullptr;
    }

    int getNumThreads() const noexcept override
    {
        auto count = loader.joinable() ? 1 : 0;
        for (auto* r : { current.get(), previous.get(), retiring.get() })
            if (r != nullptr)
                count += r->getNumThreads();
        return count;
    }

    void holdWorkers (bool hold) noexcept override
    {
        held = hold;
        for (auto* r : { current.get(), previous.get() })
            if (r != nullptr)
                r->holdWorkers (hold);
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context, bool nonRealtime,
                  std::atomic<std::uint64_t>& late) noexcept override
    {
        auto& block = context.getOutputBlock();
        const auto numChannels = (int) std::min<size_t> (2, block.getNumChannels());
        const auto total = (int) block.getNumSamples();
        if (numChannels <= 0 || total <= 0 || scratch[0].empty())
            return;

        for (int start = 0; start < total; start += maxBlockSize)
        {
            float* io[2] { block.getChannelPointer (0) + start, numChannels > 1 ? block.getChannelPointer (1) + start : nullptr };
            processChunk (io, numChannels, std::min (maxBlockSize, total - start), nonRealtime, late);
        }
    }

private:
    void processChunk (float* const* io, int numChannels, int numSamples, bool nonRealtime, std::atomic<std::uint64_t>& late) noexcept
    {
        // A response being built is waited for offline, so it starts at the same block every time.
        if (nonRealtime)
            for (int spins = 0; finishedRequests.load (std::memory_order_acquire) < postedRequests.load (std::memory_order_acquire);)
                pause (spins);

        if (retiring != nullptr)
            retire (std::move (retiring));

        if (previous == nullptr && retiring == nullptr && ! takeoverHeld)
        {
            if (auto* next = pending.exchange (nullptr, std::memory_order_acq_rel))
            {
                next->holdWorkers (held);
                previous = std::move (current);
                current.reset (next);
                currentSize.store (next->getIRSize(), std::memory_order_relaxed);
                crossfade.setCurrentAndTargetValue (1.0f);
                crossfade.setTargetValue (0.0f);
            }
        }

        if (crossfade.isSmoothing())
        {
            // Old response (or the dry input when there was none) fading out, new one fading in,
            // as JUCE's engine mixes them.
            float* old[2] { scratch[0].data(), scratch[1].data() };
            if (previous != nullptr)
                previous->process (io, old, numChannels, numSamples, nonRealtime, late);
            else
                for (int ch = 0; ch < numChannels; ++ch)
                    std::copy (io[ch], io[ch] + numSamples, old[ch]);

            runCurrent (io, numChannels, numSamples, nonRealtime, late);

            auto* gains = scratch[2].data();
            for (int i = 0; i < numSamples; ++i)
                gains[i] = crossfade.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    io[ch][i] = io[ch][i] * (1.0f - gains[i]) + old[ch][i] * gains[i];

            if (! crossfade.isSmoothing())
                retire (std::move (previous));
        }
        else
        {
            runCurrent (io, numChannels, numSamples, nonRealtime, late);
        }
    }

    void runCurrent (float* const* io, int numChannels, int numSamples, bool nonRealtime, std::atomic<std::uint64_t>& late) noexcept
    {
        if (current != nullptr)
            current->process (io, io, numChannels, numSamples, nonRealtime, late);
    }

    Response* build (const ImpulseSource& from, bool measure)
    {
        try
        {
            auto atRate = responseAtRate (from, sampleRate);
            auto* built = new Response (atRate, maxBlockSize);
            if (measure)
                measureLoudness (atRate, sampleRate);
            return built;
        }
        catch (const std::exception&)
        {
            return nullptr; // the engine keeps what it plays
        }
    }

    // A response done with goes to the loader thread to be destroyed (its workers joined); while
    // the loader's tray is full it waits in `retiring`, and no new response starts meanwhile.
    void retire (std::unique_ptr<Response> r) noexcept
    {
        if (r == nullptr)
            return;

        const auto tail = trashTail.load (std::memory_order_relaxed);
        if (tail - trashHead.load (std::memory_order_acquire) >= (int) trash.size())
        {
            retiring = std::move (r);
            return;
        }
        trash[(size_t) (tail % (int) trash.size())] = r.release();
        trashTail.store (tail + 1, std::memory_order_release);
        sem_post (&loaderWake);
    }

    void emptyTrash()
    {
        auto head = trashHead.load (std::memory_order_relaxed);
        const auto tail = trashTail.load (std::memory_order_acquire);
        for (; head < tail; ++head)
        {
            auto& slot = trash[(size_t) (head % (int) trash.size())];
            delete slot;
            slot = nullptr;
        }
        trashHead.store (head, std::memory_order_release);
    }

    void runLoader()
    {
        juce::Thread::setCurrentThreadName ("qv conv loader");
        while (true)
        {
            sem_wait (&loaderWake);
            if (quitLoader.load (std::memory_order_acquire))
                return;

            emptyTrash();

            ImpulseRequest request;
            bool hasRequest = false;
            std::int64_t sequence = 0;
            {
                const std::lock_guard<std::mutex> lock (requestLock);
                std::swap (hasRequest, requestWaiting);
                request = pendingRequest;
                sequence = postedRequests.load (std::memory_order_relaxed);
            }
            if (! hasRequest)
                continue;

            if (auto read = request.read())
            {
                source = std::move (read);
                if (auto* built = build (*source, true))
                    delete pending.exchange (built, std::memory_order_acq_rel); // one never taken
            }
            finishedRequests.store (sequence, std::memory_order_release);
        }
    }

    double sampleRate = 48000.0;
    int maxBlockSize = 0;

    // The audio thread's: the response playing, the one fading out, one waiting for the tray.
    std::unique_ptr<Response> current, previous, retiring;
    juce::LinearSmoothedValue<float> crossfade;
    std::array<std::vector<float>, 3> scratch; // the old response's output (two channels), the gains
    std::atomic<int> currentSize { 0 };
    bool held = false;

    // Loader thread to audio thread: the newest response built.
    std::atomic<Response*> pending { nullptr };
    // Audio thread to loader thread: responses to destroy.
    std::array<Response*, 8> trash {};
    std::atomic<int> trashHead { 0 }, trashTail { 0 };

    // Any thread to the loader: the latest request (only the latest counts).
    std::mutex requestLock;
    ImpulseRequest pendingRequest;
    bool requestWaiting = false;
    std::atomic<std::int64_t> postedRequests { 0 }, finishedRequests { 0 };

    std::shared_ptr<const ImpulseSource> source; // the response last read, kept for a prepare at another rate
    std::thread loader;
    std::atomic<bool> quitLoader { false };
    sem_t loaderWake;
};
} // namespace

std::unique_ptr<ConvolutionEngine::Engine> makePartitionedEngine()
{
    return std::make_unique<PartitionedEngine>();
}
} // namespace qv

#endif
