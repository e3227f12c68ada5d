// The whole base library in one include.
#pragma once
#include "framework/base/main.h"
#include "framework/base/dl.h"
#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/base/cfg.h"
#include "framework/base/thread.h"
#include "framework/base/time.h"
#include "framework/base/file.h"
#include "framework/base/path.h"
#include "framework/base/zlib.h"
