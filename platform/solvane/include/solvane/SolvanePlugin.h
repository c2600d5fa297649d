#pragma once

// Everything a plug-in needs of SolvanePlugin (and the SolvaneUtils it builds on).
#include <solvane/SolvaneUtils.h>
#include <solvane/config/Context.h>
#include <solvane/data/DataType.h>
#include <solvane/data/Directions.h>
#include <solvane/data/Image.h>
#include <solvane/data/Quality.h>
#include <solvane/data/ReadHandle.h>
#include <solvane/data/TimeStamp.h>
#include <solvane/data/Value.h>
#include <solvane/data/WriteHandle.h>
#include <solvane/memory/MemoryBlock.h>
#include <solvane/memory/MemoryResources.h>
#include <solvane/memory/TypeHandler.h>
#include <solvane/memory/WriteSentinel.h>
#include <solvane/model/Attribute.h>
#include <solvane/model/Role.h>
#include <solvane/model/Visitors.h>
#include <solvane/process/Event.h>
#include <solvane/process/ExecutionContext.h>
#include <solvane/process/Task.h>
#include <solvane/skill/DataPoint.h>
#include <solvane/skill/Element.h>
#include <solvane/skill/ElementFactory.h>
#include <solvane/skill/EnableSharedFromThis.h>
#include <solvane/skill/Skill.h>
