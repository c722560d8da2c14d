// Google Docs access: the document model read from the Docs API, the
// block-level edits made against it, their lowering into one Docs batch
// update, and the client that reads and writes Docs with vended tokens.
#pragma once

#include "google/blocks.h"
#include "google/document.h"
#include "google/request.h"
#include "google/lower.h"
#include "google/client.h"
#include "google/token_source.h"
