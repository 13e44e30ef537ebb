#!/usr/bin/env python3
"""Dial-in numbers with their regions as python3-phonenumbers (libphonenumber's metadata) tells them.

    phone_regions.py REGION...

Prints one JSON object: {"numbers": [{"region", "number", "e164", "found_region"}]}, the number being
the region's example fixed-line number in international format and found_region what
region_code_for_number reads back from it.
"""
import json
import sys

import phonenumbers

out = []
for region in sys.argv[1:]:
    example = phonenumbers.example_number_for_type(region, phonenumbers.PhoneNumberType.FIXED_LINE)
    if example is None:
        continue
    out.append({"region": region,
                "number": phonenumbers.format_number(example, phonenumbers.PhoneNumberFormat.INTERNATIONAL),
                "e164": phonenumbers.format_number(example, phonenumbers.PhoneNumberFormat.E164),
                "found_region": phonenumbers.region_code_for_number(example)})
print(json.dumps({"numbers": out}))
