# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a /metrics reply on standard input and checks it against the Prometheus text
format with Debian's prometheus_client parser: every sample parses, belongs to a family
with a TYPE, and each histogram's buckets grow with `le` and end in +Inf equal to its
count. Prints one line per family (NAME TYPE SAMPLES); exit status 1 with the reason on
any fault."""

import sys

from prometheus_client.parser import text_string_to_metric_families


def main():
    text = sys.stdin.read()
    try:
        families = list(text_string_to_metric_families(text))
    except Exception as error:  # the parser raises ValueError and friends
        print(f"not the text format: {error}", file=sys.stderr)
        return 1
    for family in families:
        if family.type == "unknown":
            print(f"{family.name}: no TYPE line", file=sys.stderr)
            return 1
        if family.type == "histogram":
            series = {}
            for sample in family.samples:
                labels = tuple(sorted((k, v) for k, v in sample.labels.items() if k != "le"))
                entry = series.setdefault(labels, {"buckets": [], "count": None})
                if sample.name.endswith("_bucket"):
                    entry["buckets"].append((float(sample.labels["le"]), sample.value))
                elif sample.name.endswith("_count"):
                    entry["count"] = sample.value
            for labels, entry in series.items():
                values = [value for _, value in entry["buckets"]]
                bounds = [bound for bound, _ in entry["buckets"]]
                if bounds != sorted(bounds) or bounds[-1] != float("inf"):
                    print(f"{family.name}{labels}: buckets out of order", file=sys.stderr)
                    return 1
                if values != sorted(values) or values[-1] != entry["count"]:
                    print(f"{family.name}{labels}: buckets not cumulative", file=sys.stderr)
                    return 1
        print(f"{family.name} {family.type} {len(family.samples)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
