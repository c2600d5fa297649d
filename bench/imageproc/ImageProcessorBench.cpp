/*
 * Measures how fast the TARVEX2 image processor converts synthetic 2448 x 2048 frames, reported as
 * megapixels per second. Processor builds a source buffer sized for the input format, sets the
 * demosaicing and sharpening nodes, creates the source image once and times only
 * CreateTransformedImage plus the release of its result. A memcpy of the 16-bit result size is the
 * baseline for the Mono16 unpacking runs. When IMAGEPROC_BENCH_OPENCV is defined, OpenCV versions
 * of the same conversions run alongside.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tarvex2/ImageProcessor.h"

#ifdef IMAGEPROC_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 2448;
constexpr int kHeight = 2048;
// 2448 * 2048 = 5,013,504 pixels, held as a double so the rate and byte arithmetic stays in
// floating point until it is cast.
constexpr double kPixels = double(kWidth) * kHeight;

// Camera-like content: a gradient with texture, so that no branch predictor or cache trick helps.
std::vector<std::uint8_t> Content(std::size_t bytes) {
    std::vector<std::uint8_t> data(bytes);
    // The fixed seed makes the content identical on every run, so results can be compared.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < bytes; ++i) {
        state = state * 1664525u + 1013904223u;
        // i / 7 is a gradient that wraps every 256 * 7 = 1792 bytes once truncated to 8 bits; the
        // top four bits of the generator add noise of 0 to 15 on top of it.
        data[i] = static_cast<std::uint8_t>((i / 7) + (state >> 28));
    }
    return data;
}

std::vector<std::uint8_t> Samples12(std::size_t pixels) {
    std::vector<std::uint8_t> data = Content(2 * pixels);
    // Two bytes per pixel in little-endian order; masking each odd (high) byte to four bits keeps
    // every sample at or below 4095.
    for (std::size_t i = 1; i < data.size(); i += 2) {
        data[i] &= 0x0F;
    }
    return data;
}

void Rate(benchmark::State& state) {
    // kIsRate divides by the measured time, which is wall-clock time because every benchmark here
    // uses UseRealTime.
    state.counters["MP/s"] =
        benchmark::Counter(kPixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void Processor(benchmark::State& state, const char* from, const char* to, const char* method, const char* sharpening) {
    std::vector<std::uint8_t> data;
    const std::string source = from;
    // Bytes per pixel for each format: 12-bit unpacked 2, Mono10p 5/4 (5,013,504 pixels give
    // 6,266,880 bytes), Mono12p 3/2, Mono14p 7/4, UYVY 2, RGB8 3, and 1 for every other format,
    // such as Mono8 and 8-bit Bayer.
    if (source == "Mono12" || source == "BayerRG12") {
        data = Samples12(std::size_t(kPixels));
    } else if (source == "Mono10p") {
        data = Content(std::size_t(kPixels) * 5 / 4);
    } else if (source == "Mono12p") {
        data = Content(std::size_t(kPixels) * 3 / 2);
    } else if (source == "Mono14p") {
        data = Content(std::size_t(kPixels) * 7 / 4);
    } else if (source == "YUV422_8_UYVY") {
        data = Content(std::size_t(kPixels) * 2);
    } else if (source == "RGB8") {
        data = Content(std::size_t(kPixels) * 3);
    } else {
        data = Content(std::size_t(kPixels));
    }
    TARVEX2::ImageProcessor processor;
    // Both nodes are set on every run, even for conversions that do no demosaicing; those runs
    // pass Bilinear3x3 and Off.
    processor.GetNode("DemosaicingMethod")->SetValue(method);
    processor.GetNode("SharpeningMode")->SetValue(sharpening);
    TARVEX2::Image* image = processor.CreateImage(kWidth, kHeight, from, data.data(), data.size());
    for (auto _ : state) {
        TARVEX2::Image* result = processor.CreateTransformedImage(image, to);
        benchmark::DoNotOptimize(result->GetBuffer());
        // Releasing each result inside the loop keeps memory flat, and the time includes making
        // and freeing one output image per conversion.
        result->Release();
    }
    image->Release();
    Rate(state);
    // Only Mono16 targets report bytes: two bytes are written per pixel, which can be read against
    // Memcpy_Mono16Size.
    if (std::string(to) == "Mono16") {
        state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kPixels) * 2);
    }
}

// Defines a benchmark function and registers it; the semicolon at each use ends the BENCHMARK
// statement.
#define PROCESSOR(name, from, to, method, sharpening)                                                           \
    void name(benchmark::State& state) { Processor(state, from, to, method, sharpening); }                     \
    BENCHMARK(name)->UseRealTime()->Unit(benchmark::kMillisecond)

PROCESSOR(Mono12_Mono8, "Mono12", "Mono8", "Bilinear3x3", "Off");
PROCESSOR(Mono12p_Mono8, "Mono12p", "Mono8", "Bilinear3x3", "Off");
PROCESSOR(BayerRG8_BGR8_Nearest, "BayerRG8", "BGR8", "NearestNeighbor", "Off");
PROCESSOR(BayerRG8_BGR8_Bilinear, "BayerRG8", "BGR8", "Bilinear3x3", "Off");
PROCESSOR(BayerRG8_BGR8_Harlok5x5, "BayerRG8", "BGR8", "Harlok5x5", "Off");
PROCESSOR(BayerRG8_BGR8_Nearest_Sharpened, "BayerRG8", "BGR8", "NearestNeighbor", "ActiveNoiseReduction");
PROCESSOR(BayerRG8_BGR8_Bilinear_Sharpened, "BayerRG8", "BGR8", "Bilinear3x3", "ActiveNoiseReduction");
PROCESSOR(BayerRG8_BGR8_Harlok5x5_Sharpened, "BayerRG8", "BGR8", "Harlok5x5", "ActiveNoiseReduction");
PROCESSOR(BayerRG12_BGR8_Nearest, "BayerRG12", "BGR8", "NearestNeighbor", "Off");
PROCESSOR(BayerRG12_BGR8_Bilinear, "BayerRG12", "BGR8", "Bilinear3x3", "Off");
PROCESSOR(BayerRG12_BGR8_Harlok5x5, "BayerRG12", "BGR8", "Harlok5x5", "Off");
PROCESSOR(BayerRG12_BGR8_Nearest_Sharpened, "BayerRG12", "BGR8", "NearestNeighbor", "ActiveNoiseReduction");
PROCESSOR(BayerRG12_BGR8_Bilinear_Sharpened, "BayerRG12", "BGR8", "Bilinear3x3", "ActiveNoiseReduction");
PROCESSOR(BayerRG12_BGR8_Harlok5x5_Sharpened, "BayerRG12", "BGR8", "Harlok5x5", "ActiveNoiseReduction");
PROCESSOR(YUV422_BGR8, "YUV422_8_UYVY", "BGR8", "Bilinear3x3", "Off");
PROCESSOR(RGB8_Mono8, "RGB8", "Mono8", "Bilinear3x3", "Off");
// Unpacking alone (16-bit words out), against copying as many bytes: bytes per second written.
PROCESSOR(Mono10p_Mono16, "Mono10p", "Mono16", "Bilinear3x3", "Off");
PROCESSOR(Mono12p_Mono16, "Mono12p", "Mono16", "Bilinear3x3", "Off");
PROCESSOR(Mono14p_Mono16, "Mono14p", "Mono16", "Bilinear3x3", "Off");

// A copy of the 16-bit result's size into a new buffer each time, like a conversion's result image.
void Memcpy_Mono16Size(benchmark::State& state) {
    const std::vector<std::uint8_t> data = Content(std::size_t(kPixels) * 2);
    for (auto _ : state) {
        // The allocation sits inside the timed loop on purpose, matching the new image the
        // processor makes per conversion.
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[data.size()]);
        std::memcpy(copy.get(), data.data(), data.size());
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(Memcpy_Mono16Size)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef IMAGEPROC_BENCH_OPENCV
// The same conversions with OpenCV (its default threading). Its Bayer codes name the pattern by the
// second row, so PFNC "BayerRG" is OpenCV's "BayerBG".
void OpenCv(benchmark::State& state, int type, std::vector<std::uint8_t> data, int code, bool scale12) {
    // The matrix wraps the vector's bytes without copying; data is taken by value, so it outlives
    // the loop.
    cv::Mat source(kHeight, kWidth, type, data.data());
    // Declared outside the loop, so after the first pass OpenCV reuses their storage;
    // OpenCvNewOutput covers the fresh-output case.
    cv::Mat converted, result;
    for (auto _ : state) {
        // A negative code means scaling only: 1/16 maps 12-bit values from 0 to 4095 onto the
        // range 0 to 255.
        if (code < 0) {
            source.convertTo(result, CV_8U, 1.0 / 16.0);
        } else if (scale12) {
            // 12-bit Bayer is demosaiced at 16 bits and then scaled, so it makes two passes where
            // the processor makes one.
            cv::cvtColor(source, converted, code);
            converted.convertTo(result, CV_8U, 1.0 / 16.0);
        } else {
            cv::cvtColor(source, result, code);
        }
        benchmark::DoNotOptimize(result.data);
    }
    Rate(state);
}

#define OPENCV(name, type, data, code, scale12)                                                                 \
    void name(benchmark::State& state) { OpenCv(state, type, data, code, scale12); }                           \
    BENCHMARK(name)->UseRealTime()->Unit(benchmark::kMillisecond)

// The data expression is evaluated each time the function runs, before the timed loop, so
// generating the content is never timed.
OPENCV(OpenCV_Mono12_Mono8_convertTo, CV_16UC1, Samples12(std::size_t(kPixels)), -1, false);
OPENCV(OpenCV_BayerRG8_BGR8_Bilinear, CV_8UC1, Content(std::size_t(kPixels)), cv::COLOR_BayerBG2BGR, false);
OPENCV(OpenCV_BayerRG8_BGR8_EdgeAware, CV_8UC1, Content(std::size_t(kPixels)), cv::COLOR_BayerBG2BGR_EA, false);
OPENCV(OpenCV_BayerRG8_BGR8_VNG, CV_8UC1, Content(std::size_t(kPixels)), cv::COLOR_BayerBG2BGR_VNG, false);
// Like with like: a new output matrix per conversion, as the processor makes a new image each time (the
// allocator hands the freed block back, so neither side touches fresh pages).
void OpenCvNewOutput(benchmark::State& state, int code) {
    std::vector<std::uint8_t> data = Content(std::size_t(kPixels));
    const cv::Mat source(kHeight, kWidth, CV_8UC1, data.data());
    for (auto _ : state) {
        cv::Mat result;
        cv::cvtColor(source, result, code);
        benchmark::DoNotOptimize(result.data);
    }
    Rate(state);
}
void OpenCV_BayerRG8_BGR8_Bilinear_NewOutput(benchmark::State& state) {
    OpenCvNewOutput(state, cv::COLOR_BayerBG2BGR);
}
BENCHMARK(OpenCV_BayerRG8_BGR8_Bilinear_NewOutput)->UseRealTime()->Unit(benchmark::kMillisecond);
void OpenCV_BayerRG8_BGR8_EdgeAware_NewOutput(benchmark::State& state) {
    OpenCvNewOutput(state, cv::COLOR_BayerBG2BGR_EA);
}
BENCHMARK(OpenCV_BayerRG8_BGR8_EdgeAware_NewOutput)->UseRealTime()->Unit(benchmark::kMillisecond);

OPENCV(OpenCV_BayerRG12_BGR8_Bilinear, CV_16UC1, Samples12(std::size_t(kPixels)), cv::COLOR_BayerBG2BGR, true);
OPENCV(OpenCV_BayerRG12_BGR8_EdgeAware, CV_16UC1, Samples12(std::size_t(kPixels)), cv::COLOR_BayerBG2BGR_EA, true);
OPENCV(OpenCV_YUV422_BGR8, CV_8UC2, Content(std::size_t(kPixels) * 2), cv::COLOR_YUV2BGR_UYVY, false);
OPENCV(OpenCV_RGB8_Mono8, CV_8UC3, Content(std::size_t(kPixels) * 3), cv::COLOR_RGB2GRAY, false);
#endif

}  // namespace

BENCHMARK_MAIN();
