// Google Docs access: the document model read from the Docs API, the
// block-level edits made against it, and their lowering into one Docs batch
// update.
#pragma once

#include "google/blocks.h"
#include "google/document.h"
#include "google/request.h"
#include "google/lower.h"
