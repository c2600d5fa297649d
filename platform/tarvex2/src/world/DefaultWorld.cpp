/*
 * Populates a World with a fixed set of simulated hardware by filling spec structs and passing
 * them to AddProducer, AddInterface and AddDevice, parents before children. Each Add call returns
 * the created object, and the path or id read back from its spec is the key that the next level is
 * attached under.
 */
#include "world/World.h"

namespace TARVEX2::detail {

// A maker USB3 Vision producer with a monochrome and a Bayer camera, and a maker GigE Vision
// producer with one camera.
void BuildDefaultWorld(World& world)
{
    Sim::ProducerSpec u3v;
    u3v.tlType = "U3V";
    u3v.vendor = "Harlok";
    u3v.path = "/opt/harlok/genicam/HarlokU3V.cti";
    u3v.displayName = "Harlok USB3 Vision Producer";
    u3v.model = "HarlokU3VTL";
    const std::string u3vPath = world.AddProducer(u3v)->Spec().path;
    Sim::InterfaceSpec usbBus;
    usbBus.id = "HarlokU3V-Bus0";
    usbBus.displayName = "USB3 Host Controller 0";
    const std::string usbId = world.AddInterface(u3vPath, usbBus)->Spec().id;

    Sim::DeviceSpec mono;
    mono.model = "HL-U3-M640";
    mono.serial = "21000001";
    mono.kind = "mono";
    mono.userId = "left";
    world.AddDevice(usbId, mono);

    Sim::DeviceSpec color;
    color.model = "HL-U3-C640";
    color.serial = "21000002";
    color.kind = "bayer";
    color.userId = "right";
    world.AddDevice(usbId, color);

    Sim::ProducerSpec gev;
    gev.tlType = "GEV";
    gev.vendor = "Harlok";
    gev.path = "/opt/harlok/genicam/HarlokGEV.cti";
    gev.displayName = "Harlok GigE Vision Producer";
    gev.model = "HarlokGEVTL";
    gev.streamSocketSize = 1048576;
    const std::string gevPath = world.AddProducer(gev)->Spec().path;
    Sim::InterfaceSpec nic;
    nic.id = "HarlokGEV-eth0";
    nic.displayName = "eth0";
    nic.subnets.push_back({"192.168.10.1", "255.255.255.0"});
    const std::string nicId = world.AddInterface(gevPath, nic)->Spec().id;

    Sim::DeviceSpec gige;
    gige.model = "HL-GE-M1280";
    gige.serial = "31000001";
    gige.kind = "mono";
    gige.sensorWidth = 1280;
    gige.sensorHeight = 960;
    gige.mac = "00:30:53:0A:0B:0C";
    gige.ip = "192.168.10.20";
    gige.subnetMask = "255.255.255.0";
    gige.gateway = "192.168.10.1";
    world.AddDevice(nicId, gige);
}

} // namespace TARVEX2::detail
