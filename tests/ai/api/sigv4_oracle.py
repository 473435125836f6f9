#!/usr/bin/env python3
# Signs each request of the JSON list on stdin with botocore's SigV4 and prints the added headers,
# for the signer's tests to compare with. Input items: method, url, headers ([name, value] pairs,
# repeats kept), body, service, region, time (seconds since the epoch), accessKeyId,
# secretAccessKey, sessionToken (or null).
import datetime
import json
import sys
import types

import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials



class FixedClock(datetime.datetime):
    """The signing time of the case at hand, for botocore releases that ask utcnow()."""

    at = None

    @classmethod
    def utcnow(cls):
        return cls.at


# Older botocore reads the clock through datetime.datetime.utcnow(), newer through
# get_current_datetime(): both are pointed at the case's time.
botocore.auth.datetime = types.SimpleNamespace(datetime=FixedClock, timezone=datetime.timezone)

results = []
for case in json.load(sys.stdin):
    at = datetime.datetime.fromtimestamp(case["time"], datetime.timezone.utc).replace(tzinfo=None)
    FixedClock.at = at
    botocore.auth.get_current_datetime = lambda *_, at=at, **__: at
    request = AWSRequest(method=case["method"], url=case["url"], data=case["body"].encode())
    for name, value in case["headers"]:
        request.headers[name] = value
    credentials = Credentials(case["accessKeyId"], case["secretAccessKey"], case["sessionToken"])
    botocore.auth.SigV4Auth(credentials, case["service"], case["region"]).add_auth(request)
    results.append({
        "authorization": request.headers["Authorization"],
        "x-amz-date": request.headers["X-Amz-Date"],
        "x-amz-security-token": request.headers.get("X-Amz-Security-Token"),
    })
json.dump(results, sys.stdout)
