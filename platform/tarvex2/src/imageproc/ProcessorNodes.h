#pragma once

#include <memory>

#include "Demosaic.h"
#include "Sharpen.h"
#include "tarvex2/Node.h"

namespace TARVEX2::imageproc {

// The image processor's node map: the conversion settings and the list of reachable formats.
class ProcessorNodes {
public:
    ProcessorNodes();
    ~ProcessorNodes();
    ProcessorNodes(const ProcessorNodes&) = delete;
    ProcessorNodes& operator=(const ProcessorNodes&) = delete;

    NodeMap* Map();
    DemosaicMethod Demosaicing() const;
    SharpeningParams Sharpening() const;

private:
    struct Store;
    std::unique_ptr<Store> store_;
};

}  // namespace TARVEX2::imageproc
