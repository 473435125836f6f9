#pragma once
// Every record the operations of a repository backend take and return, for the code that declares
// or implements all of them from git_operations.def; any other file includes the records' own
// headers under git/records/.

#include "git/records/clone_requests.h"
#include "git/records/history_replies.h"
#include "git/records/identity_replies.h"
#include "git/records/identity_requests.h"
#include "git/records/operation_results.h"
#include "git/records/patch_requests.h"
#include "git/records/pull_analysis.h"
#include "git/records/reference_replies.h"
#include "git/records/reference_requests.h"
#include "git/records/status_replies.h"
#include "git/records/submodule_requests.h"
#include "git/records/sync_requests.h"
#include "git/records/working_copy_requests.h"
