#include "ConvolutionEngineImpl.h"

#include "RegularFile.h"

#include <array>
#include <condition_variable>
#include <mutex>

namespace qv
{
using Conv = juce::dsp::Convolution;

std::shared_ptr<const ImpulseSource> ImpulseRequest::read() const
{
    if (response != nullptr)
        return response;

    std::unique_ptr<juce::InputStream> stream;
    if (data != nullptr)
        stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    else
        stream = openRegularFile (file);
    // Also on the loader thread, where an exception would end the host.
    try
    {
        if (auto source = readImpulseSource (std::move (stream), maxFrames, stereo, trim, normalise); source.isValid())
            return std::make_shared<const ImpulseSource> (std::move (source));
    }
    catch (const std::exception&)
    {
    }
    return nullptr;
}

//==============================================================================
namespace
{
// JUCE's engine, with a 4096-sample head and zero latency, fed by a loader thread of ours: JUCE's
// own loader would resample a response by linear interpolation and normalise it after resampling.
// Ours reads each response and resamples it for the rate of the moment, off the caller's thread;
// the audio thread hands the result to JUCE's engine, which takes loads only from the thread that
// runs it (its request slot and queue have a single writer), builds it on its own thread and
// crossfades to it.
struct JuceEngine final : ConvolutionEngine::Engine
{
    ~JuceEngine() override { release(); }

    void prepare (const juce::dsp::ProcessSpec& spec) override
    {
        release();
        rate = spec.sampleRate;

        // The latest response, read and resampled here, once, as the partitioned engine does.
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

        // A new JUCE engine, prepared with its one-sample default and then again with the response
        // waiting in its queue: its prepare builds what waits there at once, at this rate, so it
        // never resamples the response itself.
        convolution = std::make_unique<Conv> (Conv::NonUniform { ConvolutionEngine::juceHeadSamples });
        convolution->prepare (spec);
        if (auto atRate = source != nullptr ? atEngineRate (*source, false) : juce::AudioBuffer<float>(); atRate.getNumSamples() > 0)
        {
            convolution->loadImpulseResponse (std::move (atRate), rate, Conv::Stereo::yes, Conv::Trim::no, Conv::Normalise::no);
            convolution->prepare (spec);
        }
        currentSize.store (convolution->getCurrentIRSize(), std::memory_order_relaxed);

        for (auto& slot : ready)
            slot = {};
        middleSlot.store (1, std::memory_order_relaxed);
        writingSlot = 0;
        readingSlot = 2;

        quitLoader = false;
        loader = std::thread ([this] { runLoader(); });
    }

    // Stops the loader and JUCE's engine with its thread; the response is kept for the next prepare.
    void release() override
    {
        if (loader.joinable())
        {
            {
                const std::lock_guard<std::mutex> lock (requestLock);
                quitLoader = true;
            }
            wake.notify_one();
            loader.join();
        }
        convolution.reset();
        currentSize.store (0, std::memory_order_relaxed);
    }

    void reset() noexcept override
    {
        if (convolution != nullptr)
            convolution->reset();
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context, bool nonRealtime, std::atomic<std::uint64_t>&) noexcept override
    {
        if (convolution == nullptr)
            return;

        // Offline, a response being read is waited for (JUCE's engine then builds it on its own
        // thread all the same).
        if (nonRealtime)
            for (int spins = 0; isBuilding();)
                pause (spins);

        // Wait-free: the buffer moves on to JUCE's queue for its loader thread, and the slot is
        // left empty, so nothing is freed here.
        if (! takeoverHeld && (middleSlot.load (std::memory_order_acquire) & newSlot) != 0)
        {
            readingSlot = middleSlot.exchange (readingSlot, std::memory_order_acq_rel) & 3;
            convolution->loadImpulseResponse (std::move (ready[(size_t) readingSlot]), rate, Conv::Stereo::yes, Conv::Trim::no,
                                              Conv::Normalise::no);
        }

        convolution->process (context);
        currentSize.store (convolution->getCurrentIRSize(), std::memory_order_relaxed);
    }

    // Only the latest request counts; before the first prepare and after a release it waits for
    // the next prepare.
    void load (const ImpulseRequest& request) override
    {
        {
            const std::lock_guard<std::mutex> lock (requestLock);
            pendingRequest = request;
            requestWaiting = true;
            postedRequests.fetch_add (1, std::memory_order_release);
        }
        wake.notify_one();
    }

    // Kept by the thread that runs JUCE's engine, which replaces its response there.
    int getCurrentIRSize() const override { return currentSize.load (std::memory_order_relaxed); }

    // What JUCE's engine does with a response once it has it, it does not tell.
    bool isBuilding() const noexcept override
    {
        return finishedRequests.load (std::memory_order_acquire) < postedRequests.load (std::memory_order_acquire);
    }
    bool isLoading() const noexcept override
    {
        return isBuilding() || (middleSlot.load (std::memory_order_acquire) & newSlot) != 0;
    }

    int getNumThreads() const noexcept override { return loader.joinable() ? 1 : 0; } // JUCE's own not counted
    void holdWorkers (bool) noexcept override {}

private:
    void runLoader()
    {
        juce::Thread::setCurrentThreadName ("qv conv loader");
        while (true)
        {
            ImpulseRequest request;
            std::int64_t sequence = 0;
            {
                std::unique_lock<std::mutex> lock (requestLock);
                wake.wait (lock, [this] { return quitLoader || requestWaiting; });
                if (quitLoader)
                    return;
                requestWaiting = false;
                request = pendingRequest;
                sequence = postedRequests.load (std::memory_order_relaxed);
            }

            if (auto read = request.read())
            {
                if (auto atRate = atEngineRate (*read, true); atRate.getNumSamples() > 0)
                {
                    // Frees a response that the audio thread never took.
                    ready[(size_t) writingSlot] = std::move (atRate);
                    writingSlot = middleSlot.exchange (writingSlot | newSlot, std::memory_order_acq_rel) & 3;
                    source = std::move (read);
                }
            }
            finishedRequests.store (sequence, std::memory_order_release);
        }
    }

    // The response at the engine's rate; empty when there is no memory for it, and the engine
    // keeps what it plays.
    juce::AudioBuffer<float> atEngineRate (const ImpulseSource& from, bool measure)
    {
        try
        {
            auto atRate = responseAtRate (from, rate);
            if (measure)
                measureLoudness (atRate, rate);
            return atRate;
        }
        catch (const std::exception&)
        {
            return {};
        }
    }

    std::unique_ptr<Conv> convolution; // null before the first prepare and after a release
    std::atomic<int> currentSize { 0 };
    double rate = 0.0;

    // Loader to audio thread, a triple buffer: the loader fills its own slot and swaps it for the
    // middle one, marked new; the audio thread swaps its own slot for a marked middle one.
    static constexpr int newSlot = 4;
    std::array<juce::AudioBuffer<float>, 3> ready;
    std::atomic<int> middleSlot { 1 };
    int writingSlot = 0; // the loader's
    int readingSlot = 2; // the audio thread's

    // Any thread to the loader: the latest request.
    std::mutex requestLock;
    std::condition_variable wake;
    ImpulseRequest pendingRequest;
    bool requestWaiting = false, quitLoader = false;
    std::atomic<std::int64_t> postedRequests { 0 }, finishedRequests { 0 };

    std::shared_ptr<const ImpulseSource> source; // the response last read (the loader's while it runs), kept for a prepare at another rate
    std::thread loader;
};

std::unique_ptr<ConvolutionEngine::Engine> makeEngine (ConvolutionEngine::Kind kind)
{
#if QUORVEL_PARTITIONED_CONVOLUTION
    if (kind == ConvolutionEngine::Kind::partitioned)
        return makePartitionedEngine();
#else
    juce::ignoreUnused (kind);
#endif
    return std::make_unique<JuceEngine>();
}
} // namespace

ConvolutionEngine::ConvolutionEngine (Kind k)
    : kind (partitionedAvailable ? k : Kind::juce), engine (makeEngine (kind))
{
}

ConvolutionEngine::~ConvolutionEngine()
{
    engine->release();
}

void ConvolutionEngine::setKind (Kind k)
{
    if (! partitionedAvailable)
        k = Kind::juce;
    if (k == kind)
        return;

    engine->release();
    engine = makeEngine (k);
    kind = k;
}

void ConvolutionEngine::prepare (const juce::dsp::ProcessSpec& spec) { engine->prepare (spec); }
void ConvolutionEngine::release() { engine->release(); }
void ConvolutionEngine::reset() noexcept { engine->reset(); }

void ConvolutionEngine::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    engine->process (context, isNonRealtime(), latePartitions);
}

void ConvolutionEngine::loadImpulseResponse (const void* data, size_t size, Conv::Stereo stereo, Conv::Trim trim,
                                             size_t maxFrames, Conv::Normalise normalise)
{
    ImpulseRequest r;
    r.data = data;
    r.size = size;
    r.maxFrames = maxFrames;
    r.stereo = stereo;
    r.trim = trim;
    r.normalise = normalise;
    engine->load (r);
}

void ConvolutionEngine::loadImpulseResponse (const juce::File& file, Conv::Stereo stereo, Conv::Trim trim,
                                             size_t maxFrames, Conv::Normalise normalise)
{
    ImpulseRequest r;
    r.file = file;
    r.maxFrames = maxFrames;
    r.stereo = stereo;
    r.trim = trim;
    r.normalise = normalise;
    engine->load (r);
}

void ConvolutionEngine::loadImpulseResponse (std::shared_ptr<const ImpulseSource> response)
{
    ImpulseRequest r;
    r.response = std::move (response);
    engine->load (r);
}

int ConvolutionEngine::getCurrentIRSize() const { return engine->getCurrentIRSize(); }
const ResponseLoudness& ConvolutionEngine::latestLoudness() noexcept { return engine->loudness.read(); }
bool ConvolutionEngine::isLoading() const noexcept { return engine->isLoading(); }
bool ConvolutionEngine::isBuilding() const noexcept { return engine->isBuilding(); }
int ConvolutionEngine::getNumThreads() const noexcept { return engine->getNumThreads(); }
void ConvolutionEngine::holdWorkers (bool hold) noexcept { engine->holdWorkers (hold); }
void ConvolutionEngine::holdNewResponse (bool hold) noexcept { engine->takeoverHeld = hold; }
} // namespace qv
