// A module built like the automation-platform plug-in: it uses only what the plug-in uses of
// vireon_core and is linked with --no-undefined, so every name it needs must be exported.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "vireon/Cam.h"
#include "vireon/FeatureAccess.h"
#include "vireon/FeatureList.h"
#include "vireon/FeatureListIterator.h"
#include "vireon/ZylException.h"
#include "vireon/ZylImageCallback.h"
#include "vireon/ZylString.h"

namespace {

class FrameSink : public Vireon::ZylImageCallback {
public:
    void ImageCallback(const Vireon::Image&) override {}
};

// Runs one call that must fail on an unconnected camera and records how it failed.
template <class Call>
void Expect(std::string& report, const char* what, Call call) {
    try {
        call();
        report += std::string(what) + ": no exception\n";
    } catch (const Vireon::NotConnectedException& e) {
        report += std::string(what) + ": " + e.GetDescription() + "\n";
    } catch (const Vireon::NoAccessException& e) {
        report += std::string(what) + ": " + e.GetDescription() + "\n";
    } catch (const Vireon::FeatureAccessException& e) {
        report += std::string(what) + ": " + e.GetDescription() + "\n";
    } catch (const Vireon::InvalidArgumentException& e) {
        report += std::string(what) + ": " + e.GetDescription() + "\n";
    } catch (const Vireon::ZylException& e) {
        report += std::string(what) + ": other " + e.GetDescription() + "\n";
    }
}

// Never run: forces a reference to the operations that the run below cannot reach without a
// device, so that the link proves they are exported too.
[[gnu::used]] void ReferenceConnectionOperations(Vireon::Cam& camera, FrameSink& sink, const char* identifier) {
    const Vireon::ZylString id(identifier);
    camera.Cam::Connect(id);
    camera.Cam::EnableImageCallback(sink);
    camera.Cam::Disconnect();
    Vireon::FeatureList& list = const_cast<Vireon::FeatureList&>(camera.f().PixelFormat.EnumerationFeature::GetEnumValueList());
    for (auto it = list.FeatureList::begin(); it != list.FeatureList::end(); ++it) {
        const Vireon::ZylString name = (*it).Feature::GetName();
        static_cast<void>(static_cast<const char*>(name));
    }
    camera.f().PixelFormat.EnumerationFeature::SetString(Vireon::ZylString("Mono8"));
    camera.f().ExposureTime.DoubleFeature::Set(camera.f().ExposureTime.DoubleFeature::Get());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::size_t RunPluginCalls(char* out, std::size_t size) {
    std::string report;
    Vireon::Cam camera;
    camera.Cam::SetImageBufferCount(4).Cam::SetImageBufferCycleCount(2);
    report += std::string("connected: ") + (camera.CamBase::IsConnected() ? "1" : "0") + "\n";
    FrameSink sink;
    camera.Cam::DisableImageCallback();

    Vireon::FeatureAccess& f = camera.Cam::f();
    Expect(report, "TriggerSelector", [&] { f.TriggerSelector.CTriggerSelector::Set(Vireon::TriggerSelector::FrameStart); });
    Expect(report, "TriggerSource", [&] { f.TriggerSource.CTriggerSource::Set(Vireon::TriggerSource::Software); });
    Expect(report, "TriggerMode", [&] { f.TriggerMode.CTriggerMode::Set(Vireon::TriggerMode::On); });
    Expect(report, "ExposureAuto", [&] { f.ExposureAuto.CExposureAuto::Set(Vireon::ExposureAuto::Off); });
    Expect(report, "TriggerDelay", [&] { f.TriggerDelay.DoubleFeature::Set(0.0); });
    Expect(report, "TriggerSoftware", [&] { f.TriggerSoftware.CommandFeature::Execute(); });
    Expect(report, "ExposureTime", [&] { f.ExposureTime.DoubleFeature::Get(); });
    Expect(report, "PixelFormat", [&] { f.PixelFormat.EnumerationFeature::GetString(); });
    Expect(report, "PixelFormat.GetName", [&] { f.PixelFormat.BaseFeature::GetName(); });
    report += std::string("readable: ") + (f.PixelFormat.BaseFeature::IsReadable() ? "1" : "0") + "\n";

    Vireon::Cam replacement;
    camera = replacement;  // the plug-in drops a connection this way after every disconnect

    const std::size_t length = report.size() < size ? report.size() : size - 1;
    std::memcpy(out, report.data(), length);
    out[length] = '\0';
    return length;
}
