/*
 * Finds the toolkit state that belongs to the current event loop.
 */
#include "app/ui/utilities/ToolkitState.h"

#include "platform/core/EventLoop.h"

ToolkitState& ToolkitState::current() { return pv::EventLoop::current().service<ToolkitState>(); }
