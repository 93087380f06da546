#pragma once

// Every message and enumeration of the skerrow.v1 ingest protocol, with the value operations
// that the diagnostics service relies on beyond the generated code: equality and hashing,
// strict decoding, timestamps and open-enumeration helpers.
#include "skerrow/v1/client.pb.h"
#include "skerrow/v1/config.pb.h"
#include "skerrow/v1/crash.pb.h"
#include "skerrow/v1/enums.pb.h"
#include "skerrow/v1/event.pb.h"
#include "skerrow/v1/feedback.pb.h"

#include "MessageCoding.h"
#include "MessageEquality.h"
#include "ProtoEnum.h"
#include "ProtoTimestamp.h"
