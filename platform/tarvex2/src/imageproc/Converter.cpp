/*
 * Converts a whole frame from its source pixel format into a target packing, spreading the work
 * over a WorkerPool. ConvertPixels picks one of three paths. PointwiseConverter handles mono, RGB
 * and YUV sources, where each pixel maps on its own and tasks cover runs of pixels aligned to
 * kChunkPixels. BayerConverter keeps a Band cache of unpacked raw rows and demosaiced RGB rows for
 * each task, can sharpen, and writes every row through the ColorOutput functions.
 * InterleavedBayerConverter handles plain 8-bit Bayer to RGB8 or BGR8 when CPU-specific kernels
 * exist. Both Bayer paths split the work by rows and reach past the image edges through Mirror.
 */
#include "Converter.h"

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>
#include <vector>

#include "DemosaicInterleaved.h"
#include "Interleave.h"
#include "InterleavedLuma.h"
#include "PackedYuv.h"
#include "Unpack.h"
#include "WorkerPool.h"

namespace TARVEX2::imageproc {
namespace {

// Pixels per chunk on the pointwise path. Each task start is a multiple of this, which keeps
// starts even and divisible by 4 for the 4:2:2 and 4:1:1 decoders.
constexpr std::size_t kChunkPixels = 4096;
// 131072 pixels: pointwise frames get one task per this many pixels, and Bayer frames are split
// only when they hold at least twice this.
constexpr std::uint64_t kPixelsPerTask = 32 * kChunkPixels;
// Target rows per Bayer task: height / 32 tasks, and at least one.
constexpr std::uint64_t kRowsPerBand = 32;
constexpr std::ptrdiff_t kPad = 4;  // margin of every padded row, enough for the 5x5 window

// Bytes per target pixel: one for Byte, two for Word, four for the alpha layouts and three for
// every other packing; used to place output pixels and rows.
std::size_t BytesPerPixel(Packing p) {
    switch (p) {
        case Packing::Byte:
            return 1;
        case Packing::Word:
            return 2;
        case Packing::Rgba8:
        case Packing::Bgra8:
            return 4;
        default:
            return 3;
    }
}

// Reflects an index into [0, n) without repeating the edge pixel, which keeps the Bayer phase.
std::int64_t Mirror(std::int64_t i, std::int64_t n) {
    // With a single row or column, every index maps to 0.
    if (n <= 1) {
        return 0;
    }
    // Reflections about 0 and about n - 1 repeat every 2(n - 1); e.g. for n = 5, -1 gives 1, -2
    // gives 2, 5 gives 3 and 6 gives 2.
    const std::int64_t period = 2 * (n - 1);
    // % keeps the sign of a negative i, so the remainder is shifted back into [0, period).
    i %= period;
    if (i < 0) {
        i += period;
    }
    return i < n ? i : period - i;
}

// Splits [0, total) into `tasks` nearly equal runs whose starts are multiples of `align`.
struct Split {
    std::uint64_t total, tasks, align;
    // Run i starts at i * (total / tasks), rounded down to a multiple of align. E.g. total 400000,
    // 3 tasks, align 4096 gives starts 0, 131072 and 266240. With ConvertPixels' task counts,
    // total / tasks is at least align, so no run is empty.
    std::uint64_t Begin(std::uint64_t i) const {
        return std::min(total, (total / tasks * i) / align * align);
    }
    // The last run ends at total and so picks up the remainder the division dropped.
    std::uint64_t End(std::uint64_t i) const { return i + 1 == tasks ? total : Begin(i + 1); }
};

void RunSplit(WorkerPool& pool, const Split& split, const std::function<void(std::uint64_t, std::uint64_t)>& f) {
    // A single task runs inline on the calling thread without the pool.
    if (split.tasks <= 1) {
        f(0, split.total);
        return;
    }
    // The runs are disjoint and cover [0, total), so the tasks write separate output ranges.
    pool.Run(split.tasks, [&](std::size_t i) { f(split.Begin(i), split.End(i)); });
}

// Mono, RGB and YUV sources: every output pixel depends only on its own input pixel.
class PointwiseConverter {
public:
    PointwiseConverter(const SourcePixels& s, const PixelFormatInfo& t, const ConversionSettings& c, std::uint8_t* o)
        : source_(s), target_(t), settings_(c), out_(o), outStep_(BytesPerPixel(t.packing)) {}

    // Handles pixels [first, end): it tries a direct kernel for the format pair first, and
    // otherwise goes through planes chunk by chunk.
    void Run(std::uint64_t first, std::uint64_t end) const {
        if (!RunSinglePass(first, end)) {
            RunPlanar(first, end);
        }
    }

private:
    // The common layouts go from source to target in one pass, without planes in between.
    bool RunSinglePass(std::uint64_t first, std::uint64_t end) const {
        const auto n = static_cast<std::size_t>(end - first);
        const Packing from = source_.format.packing;
        const Packing to = target_.packing;
        // RGB8 or BGR8 to Mono8 computes luma straight from the interleaved bytes.
        if ((from == Packing::Rgb8 || from == Packing::Bgr8) && to == Packing::Byte) {
            LumaFromInterleaved(source_.data + 3 * first, from == Packing::Rgb8 ? ChannelOrder::Rgb : ChannelOrder::Bgr,
                                n, out_ + first);
            return true;
        }
        // Only an identity matrix qualifies, because the direct YUV kernel takes no matrix.
        if ((from == Packing::Uyvy || from == Packing::Yuyv) && (to == Packing::Rgb8 || to == Packing::Bgr8) &&
            settings_.matrix.identity) {
            // `first` is even (a multiple of the chunk size), so every pair starts within this run.
            ColorFromYuv422(source_.data + 2 * first, from == Packing::Uyvy ? YuvOrder::Uyvy : YuvOrder::Yuyv,
                            to == Packing::Rgb8 ? ChannelOrder::Rgb : ChannelOrder::Bgr, n, out_ + 3 * first);
            return true;
        }
        // Mono words to Mono8 are masked and narrowed in one pass.
        if (source_.format.family == Family::Mono && from == Packing::Word && to == Packing::Byte) {
            NarrowWords(source_.data + 2 * first, source_.format.bits, n, out_ + first);
            return true;
        }
        return false;
    }

    void RunPlanar(std::uint64_t first, std::uint64_t end) const {
        // Six one-chunk byte planes: a, b and c get the decoded channels (or Y, U and V), while d,
        // e and f get RGB converted from YUV.
        std::vector<std::uint8_t> bytes(6 * kChunkPixels);
        std::uint8_t* a = bytes.data();
        std::uint8_t* b = a + kChunkPixels;
        std::uint8_t* c = b + kChunkPixels;
        std::uint8_t* d = c + kChunkPixels;
        std::uint8_t* e = d + kChunkPixels;
        std::uint8_t* f = e + kChunkPixels;
        // Three word planes for 16-bit data; `mono` doubles as the red plane of wide RGB sources.
        std::vector<std::uint16_t> samples(3 * kChunkPixels);
        std::uint16_t* mono = samples.data();
        std::uint16_t* green = mono + kChunkPixels;
        std::uint16_t* blue = green + kChunkPixels;
        // Size of one plane in planar sources, used to step from one plane to the next.
        const std::uint64_t planePixels = source_.width * source_.height;
        const bool colorOut = IsColorTarget(target_);
        for (std::uint64_t p = first; p < end; p += kChunkPixels) {
            // The last chunk of a run may be shorter; p stays a multiple of kChunkPixels because
            // every run start is.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkPixels, end - p));
            // Output pixel p sits p * outStep_ bytes in, where outStep_ is the target's bytes per
            // pixel.
            std::uint8_t* out = out_ + p * outStep_;
            switch (source_.format.family) {
                case Family::Rgb:
                    // Above 8 bits the channels are decoded to words masked to the depth, then
                    // written from 16-bit planes.
                    if (source_.format.bits > 8) {
                        const Planar<std::uint16_t> rgb{mono, green, blue, source_.format.bits};
                        DecodeRgbWords(source_.format.packing, source_.data, planePixels, p, n,
                                       static_cast<std::uint16_t>((1u << rgb.bits) - 1), mono, green, blue);
                        if (colorOut) {
                            WriteColor(target_.packing, rgb, settings_.matrix, n, out);
                        } else {
                            WriteLuma(target_.packing, rgb, n, out);
                        }
                        break;
                    }
                    DecodeRgb(source_.format.packing, source_.data, planePixels, p, n, a, b, c);
                    if (colorOut) {
                        WriteColor(target_.packing, Planar<std::uint8_t>{a, b, c, 8}, settings_.matrix, n, out);
                    } else {
                        WriteLuma(target_.packing, Planar<std::uint8_t>{a, b, c, 8}, n, out);
                    }
                    break;
                case Family::Yuv:
                    if (colorOut) {
                        DecodeYuv(source_.format.packing, source_.data, p, n, a, b, c, d, e, f);
                        WriteColor(target_.packing, Planar<std::uint8_t>{d, e, f, 8}, settings_.matrix, n, out);
                    } else {
                        // The luma plane already is BT.601 luma.
                        DecodeYuv(source_.format.packing, source_.data, p, n, a, b, c, nullptr, nullptr, nullptr);
                        WriteMono(target_.packing, a, n, out);
                    }
                    break;
                default: {
                    const int bits = source_.format.bits;
                    // Mono and other single-channel sources are unpacked to 16-bit samples; for
                    // colour targets that one plane is passed as R, G and B, which WriteColor
                    // detects as grey.
                    UnpackSamples(source_.format, source_.data, p, n, mono);
                    if (colorOut) {
                        WriteColor(target_.packing, Planar<std::uint16_t>{mono, mono, mono, bits}, settings_.matrix, n,
                                   out);
                    } else {
                        WriteMono(target_.packing, mono, bits, n, out);
                    }
                    break;
                }
            }
        }
    }

    // These are references, so the converter must not outlive the source, target and settings it
    // was built from.
    const SourcePixels& source_;
    const PixelFormatInfo& target_;
    const ConversionSettings& settings_;
    std::uint8_t* out_;
    std::size_t outStep_;
};

// Rows of full-precision R, G and B with a margin on both sides.
template <typename T>
struct RgbRows {
    // stride is the width plus kPad on each side; Channel(c) points kPad into row c, so indices -4
    // through width + 3 are valid.
    explicit RgbRows(std::size_t width) : stride(width + 2 * kPad), storage(3 * stride) {}
    T* Channel(int c) { return storage.data() + c * stride + kPad; }
    std::size_t stride;
    std::vector<T> storage;
};

// One source row as samples of type T: bytes for 8-bit data, else 16-bit words.
void ReadRow(const SourcePixels& s, std::uint64_t first, std::size_t count, std::uint8_t* out) {
    // 8-bit Bayer data holds one byte per pixel, so the pixel offset is also the byte offset.
    std::memcpy(out, s.data + first, count);
}

void ReadRow(const SourcePixels& s, std::uint64_t first, std::size_t count, std::uint16_t* out) {
    // Wider data goes through UnpackSamples, which reads by pixel index.
    UnpackSamples(s.format, s.data, first, count, out);
}

template <typename T>
void MirrorMargins(T* row, std::int64_t width, std::int64_t margin) {
    for (std::int64_t k = 1; k <= margin; ++k) {
        row[-k] = row[Mirror(-k, width)];
        row[width - 1 + k] = row[Mirror(width - 1 + k, width)];
    }
}

// Whether row y holds red (else blue) beside green, and the column phase of that colour.
std::pair<bool, int> RowKind(BayerPattern pattern, std::int64_t y) {
    // Worked for RG: even rows are R G R G (a red row with red at column phase 0), and odd rows
    // are G B G B (a blue row with blue at phase 1).
    const bool odd = (y & 1) != 0;
    switch (pattern) {
        case BayerPattern::RG:
            return {!odd, odd ? 1 : 0};
        case BayerPattern::GB:
            return {odd, odd ? 0 : 1};
        case BayerPattern::GR:
            return {!odd, odd ? 0 : 1};
        default:  // BG
            return {odd, odd ? 1 : 0};
    }
}

template <typename T>
class BayerConverter {
public:
    BayerConverter(const SourcePixels& s, const PixelFormatInfo& t, const ConversionSettings& c, std::uint8_t* o)
        : source_(s),
          target_(t),
          settings_(c),
          out_(o),
          width_(static_cast<std::int64_t>(s.width)),
          height_(static_cast<std::int64_t>(s.height)),
          bits_(s.format.bits),
          outRow_(BytesPerPixel(t.packing) * s.width) {}

    // Renders output rows [y0, y1). Each call keeps its own Band, so parallel tasks share no
    // cache, and rows near a band border are demosaiced by both neighbouring tasks.
    void Run(std::uint64_t y0, std::uint64_t y1) const {
        Band band(*this);
        const bool sharpen = settings_.sharpening.mode != SharpeningMode::Off;
        RgbRows<T> sharpened(static_cast<std::size_t>(width_));
        for (std::int64_t y = static_cast<std::int64_t>(y0); y < static_cast<std::int64_t>(y1); ++y) {
            RgbRows<T>* rgb = nullptr;
            // Sharpening needs the rows above and below. y - 1 and y + 1 may be -1 or height, and
            // Demosaiced maps those through Mirror.
            if (sharpen) {
                RgbRows<T>& up = band.Demosaiced(y - 1);
                RgbRows<T>& mid = band.Demosaiced(y);
                RgbRows<T>& down = band.Demosaiced(y + 1);
                for (int c = 0; c < 3; ++c) {
                    SharpenRow(settings_.sharpening, bits_, up.Channel(c), mid.Channel(c), down.Channel(c),
                               static_cast<std::size_t>(width_), sharpened.Channel(c));
                }
                rgb = &sharpened;
            } else {
                rgb = &band.Demosaiced(y);
            }
            const Planar<T> row{rgb->Channel(0), rgb->Channel(1), rgb->Channel(2), bits_};
            // outRow_ is the byte length of one output row, so row y starts at y * outRow_.
            std::uint8_t* out = out_ + static_cast<std::uint64_t>(y) * outRow_;
            if (IsColorTarget(target_)) {
                WriteColor(target_.packing, row, settings_.matrix, static_cast<std::size_t>(width_), out);
            } else {
                WriteLuma(target_.packing, row, static_cast<std::size_t>(width_), out);
            }
        }
    }

private:
    // Caches of one band: unpacked source rows and demosaiced rows, each keyed by virtual row index.
    class Band {
    public:
        // reserve avoids reallocation while filling rgb_, and rgb_ is never resized afterwards, so
        // references returned by Demosaiced stay valid.
        explicit Band(const BayerConverter& owner)
            : owner_(owner), rawStride_(static_cast<std::size_t>(owner.width_) + 2 * kPad) {
            raw_.resize(kRawSlots * rawStride_);
            rawTag_.fill(kNone);
            rgb_.reserve(kRgbSlots);
            for (std::size_t i = 0; i < kRgbSlots; ++i) {
                rgb_.emplace_back(static_cast<std::size_t>(owner.width_));
            }
            rgbTag_.fill(kNone);
        }

        RgbRows<T>& Demosaiced(std::int64_t y) {
            // Adding 8 keeps the index non-negative for y = -1. The four slots are keyed by
            // virtual row, so y - 1, y and y + 1 sit in distinct slots at once; e.g. y = 0 uses
            // slots 3, 0 and 1.
            const std::size_t slot = static_cast<std::size_t>(y + 8) % kRgbSlots;
            RgbRows<T>& rows = rgb_[slot];
            // A virtual row above or below the image is cached under its own index, even though it
            // mirrors an inner row.
            if (rgbTag_[slot] != y) {
                Compute(Mirror(y, owner_.height_), rows);
                rgbTag_[slot] = y;
            }
            return rows;
        }

    private:
        static constexpr std::size_t kRawSlots = 8;
        static constexpr std::size_t kRgbSlots = 4;
        // No row index is INT64_MIN, so this value marks a slot as empty.
        static constexpr std::int64_t kNone = INT64_MIN;

        const T* Raw(std::int64_t y) {
            // Raw rows are cached by mirrored index. The up to five rows one Compute asks for are
            // consecutive mirrored indices, so they fall into distinct slots and none evicts
            // another still in use.
            const std::int64_t m = Mirror(y, owner_.height_);
            const std::size_t slot = static_cast<std::size_t>(m) % kRawSlots;
            T* row = raw_.data() + slot * rawStride_ + kPad;
            if (rawTag_[slot] != m) {
                const auto w = static_cast<std::size_t>(owner_.width_);
                // Source row m begins at pixel m * width.
                ReadRow(owner_.source_, static_cast<std::uint64_t>(m) * w, w, row);
                // Mirrored columns in the kPad margin let the 5x5 window read up to two columns
                // past either edge.
                MirrorMargins(row, owner_.width_, kPad);
                rawTag_[slot] = m;
            }
            return row;
        }

        void Compute(std::int64_t y, RgbRows<T>& rows) {
            BayerRow<T> row{};
            for (int k = 0; k < 5; ++k) {
                // Five source rows centred on y, from y - 2 to y + 2.
                row.rows[k] = Raw(y + k - 2);
            }
            const auto [redRow, phase] = RowKind(owner_.source_.format.pattern, y);
            row.chromaPhase = phase;
            row.nearestFromBelow = (y & 1) == 0;
            // DemosaicRow writes the colour sampled in this row first (red on red rows, blue on
            // blue rows) and the other colour last.
            T* own = rows.Channel(redRow ? 0 : 2);
            T* other = rows.Channel(redRow ? 2 : 0);
            DemosaicRow(owner_.settings_.demosaicing, owner_.bits_, row, static_cast<std::size_t>(owner_.width_), own,
                        rows.Channel(1), other);
            // Reads one column past either end of a demosaiced row then see mirrored values.
            for (int c = 0; c < 3; ++c) {
                MirrorMargins(rows.Channel(c), owner_.width_, 1);
            }
        }

        const BayerConverter& owner_;
        std::size_t rawStride_;
        std::vector<T> raw_;
        std::array<std::int64_t, kRawSlots> rawTag_;
        std::vector<RgbRows<T>> rgb_;
        std::array<std::int64_t, kRgbSlots> rgbTag_;
    };

    const SourcePixels& source_;
    const PixelFormatInfo& target_;
    const ConversionSettings& settings_;
    std::uint8_t* out_;
    std::int64_t width_;
    std::int64_t height_;
    int bits_;
    std::uint64_t outRow_;
};


// 8-bit Bayer to three-byte colour without sharpening or colour matrix: rows are read straight from the
// source and written interleaved. Only the few columns at either edge, whose windows reach past the
// image, go through mirrored copies and the planar kernels.
class InterleavedBayerConverter {
public:
    InterleavedBayerConverter(const InterleavedDemosaic& kernels, const SourcePixels& s, const PixelFormatInfo& t,
                              DemosaicMethod method, std::uint8_t* o)
        : kernels_(kernels),
          source_(s),
          method_(method),
          rgbOrder_(t.packing == Packing::Rgb8),
          out_(o),
          width_(static_cast<std::size_t>(s.width)),
          height_(static_cast<std::int64_t>(s.height)),
          body_(width_ >= kMargin + kStep + kMargin) {
        // The windows do not depend on the row: map their columns once.
        if (body_) {
            // With a body, only the two columns at each end need mirrored windows.
            edges_.push_back(MakeEdge(0, kMargin));
            edges_.push_back(MakeEdge(width_ - kMargin, kMargin));
        } else {
            // Images too narrow for one kernel step go entirely through the edge path, in pieces
            // of at most 64 columns.
            for (std::size_t first = 0; first < width_; first += kEdgeChunk) {
                edges_.push_back(MakeEdge(first, std::min(kEdgeChunk, width_ - first)));
            }
        }
    }

    // Only 8-bit Byte Bayer data to RGB8 or BGR8, with no sharpening and an identity matrix, takes
    // this path; every other case uses BayerConverter.
    static bool Handles(const SourcePixels& s, const PixelFormatInfo& t, const ConversionSettings& c) {
        return s.format.packing == Packing::Byte && s.format.bits == 8 && c.sharpening.mode == SharpeningMode::Off &&
               c.matrix.identity && (t.packing == Packing::Rgb8 || t.packing == Packing::Bgr8);
    }

    void Run(std::uint64_t y0, std::uint64_t y1) const {
        for (auto y = static_cast<std::int64_t>(y0); y < static_cast<std::int64_t>(y1); ++y) {
            BayerRow<std::uint8_t> row{};
            for (int k = 0; k < 5; ++k) {
                // Row pointers go straight into the source; rows above or below the image are
                // mirrored but columns are not, which is why the edges go through WriteEdge.
                row.rows[k] = source_.data + static_cast<std::uint64_t>(Mirror(y + k - 2, height_)) * width_;
            }
            const auto [redRow, phase] = RowKind(source_.format.pattern, y);
            row.chromaPhase = phase;
            row.nearestFromBelow = (y & 1) == 0;
            // Red is written first in RGB order, last in BGR order.
            const bool ownFirst = redRow == rgbOrder_;
            // Output rows are 3 * width bytes. Given ownFirst above, a blue row written to RGB8
            // puts blue third.
            std::uint8_t* out = out_ + static_cast<std::uint64_t>(y) * 3 * width_;
            if (body_) {
                // The body covers columns [2, width - 2), whose 5x5 windows stay inside the row.
                const std::size_t end = width_ - kMargin;
                if (kernels_.writeRow(method_, row, kMargin, end, ownFirst, out) < end) {
                    // One more step that ends at the last full window; it rewrites a few columns with the same bytes.
                    kernels_.writeRow(method_, row, end - kStep, end, ownFirst, out);
                }
            }
            // After the body, whose loads have brought the row's cache lines in.
            for (const Edge& edge : edges_) {
                WriteEdge(row, edge, ownFirst, out);
            }
        }
    }

private:
    static constexpr std::size_t kMargin = 2;  // columns a 5x5 window reaches to either side
    // Widest edge piece; it sizes the arrays in Edge and the stack buffers in WriteEdge.
    static constexpr std::size_t kEdgeChunk = 64;
    static constexpr std::size_t kStep = InterleavedDemosaic::kStep;

    // Columns [first, first + count) whose windows reach past the image, and the source column of each
    // window column, mirrored like the planar path's margins.
    struct Edge {
        std::size_t first;
        std::size_t count;
        std::array<std::size_t, kEdgeChunk + 2 * kMargin> columns;
    };

    Edge MakeEdge(std::size_t first, std::size_t count) const {
        // Window column i maps to source column first + i - 2, mirrored; e.g. width 10, first 8
        // and count 2 give columns 6, 7, 8, 9, 8, 7.
        Edge edge{first, count, {}};
        const auto width = static_cast<std::int64_t>(width_);
        for (std::size_t i = 0; i < count + 2 * kMargin; ++i) {
            const auto column = static_cast<std::int64_t>(first + i) - static_cast<std::int64_t>(kMargin);
            edge.columns[i] = static_cast<std::size_t>(Mirror(column, width));
        }
        return edge;
    }

    void WriteEdge(const BayerRow<std::uint8_t>& source, const Edge& edge, bool ownFirst, std::uint8_t* out) const {
        // The window columns of all five rows are gathered into contiguous buffers, so DemosaicRow
        // can read the edge as an ordinary row offset by kMargin.
        std::uint8_t rows[5][kEdgeChunk + 2 * kMargin];
        std::uint8_t own[kEdgeChunk], green[kEdgeChunk], other[kEdgeChunk];
        BayerRow<std::uint8_t> row = source;
        for (int k = 0; k < 5; ++k) {
            for (std::size_t i = 0; i < edge.count + 2 * kMargin; ++i) {
                rows[k][i] = source.rows[k][edge.columns[i]];
            }
            row.rows[k] = rows[k] + kMargin;
        }
        // Column 0 of the copy is source column first, so an odd first flips the phase and parity
        // the kernel sees.
        row.chromaPhase = source.chromaPhase ^ static_cast<int>(edge.first & 1);
        row.columnParity = source.columnParity ^ static_cast<int>(edge.first & 1);
        // Always 8 bits, as Handles requires.
        DemosaicRow(method_, 8, row, edge.count, own, green, other);
        std::uint8_t* to = out + 3 * edge.first;
        if (ownFirst) {
            Interleave3(own, green, other, edge.count, to);
        } else {
            Interleave3(other, green, own, edge.count, to);
        }
    }

    const InterleavedDemosaic& kernels_;
    const SourcePixels& source_;
    DemosaicMethod method_;
    bool rgbOrder_;
    std::uint8_t* out_;
    std::size_t width_;
    std::int64_t height_;
    bool body_;
    std::vector<Edge> edges_;
};

}  // namespace

// Two layouts match when code, packing, bit depth and Bayer pattern all agree.
bool IsSameLayout(const PixelFormatInfo& source, const PixelFormatInfo& target) {
    return source.code == target.code && source.packing == target.packing && source.bits == target.bits &&
           source.pattern == target.pattern;
}

void ConvertPixels(const SourcePixels& source, const PixelFormatInfo& target, const ConversionSettings& settings,
                   WorkerPool& pool, std::uint8_t* out) {
    const std::uint64_t pixels = source.width * source.height;
    // An empty frame writes nothing.
    if (pixels == 0) {
        return;
    }
    if (source.format.family == Family::Bayer) {
        // Bayer work is split by rows, about 32 rows per task, but only for frames of at least
        // 262144 pixels; smaller frames run as one task. E.g. 1920x1080 gives 33 tasks of 32 rows
        // each, except the last, which takes rows 1024 to 1079.
        const std::uint64_t bands = std::max<std::uint64_t>(1, source.height / kRowsPerBand);
        const Split split{source.height, pixels >= 2 * kPixelsPerTask ? bands : 1, 1};
        // Null when no interleaved kernels suit this CPU; the planar BayerConverter is then used
        // even for the simple case.
        const InterleavedDemosaic* kernels = InterleavedDemosaic::ForThisCpu();
        if (kernels != nullptr && InterleavedBayerConverter::Handles(source, target, settings)) {
            const InterleavedBayerConverter converter(*kernels, source, target, settings.demosaicing, out);
            RunSplit(pool, split, [&](std::uint64_t a, std::uint64_t b) { converter.Run(a, b); });
        } else if (source.format.packing == Packing::Byte) {
            const BayerConverter<std::uint8_t> converter(source, target, settings, out);
            RunSplit(pool, split, [&](std::uint64_t a, std::uint64_t b) { converter.Run(a, b); });
        } else {
            const BayerConverter<std::uint16_t> converter(source, target, settings, out);
            RunSplit(pool, split, [&](std::uint64_t a, std::uint64_t b) { converter.Run(a, b); });
        }
        return;
    }
    const PointwiseConverter converter(source, target, settings, out);
    // One task per 131072 pixels, with each run starting on a chunk boundary.
    const std::uint64_t tasks = std::max<std::uint64_t>(1, pixels / kPixelsPerTask);
    RunSplit(pool, Split{pixels, tasks, kChunkPixels}, [&](std::uint64_t a, std::uint64_t b) { converter.Run(a, b); });
}

}  // namespace TARVEX2::imageproc
