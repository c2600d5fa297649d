#pragma once

// The whole consumer API of tarvex2_genicam.
#include "tarvex2/DataStream.h"
#include "tarvex2/Device.h"
#include "tarvex2/Events.h"
#include "tarvex2/Exceptions.h"
#include "tarvex2/FirmwareUpdate.h"
#include "tarvex2/Interface.h"
#include "tarvex2/Node.h"
#include "tarvex2/String.h"
#include "tarvex2/System.h"

#if __has_include("tarvex2/ImageProcessor.h")
#include "tarvex2/ImageProcessor.h"
#endif
