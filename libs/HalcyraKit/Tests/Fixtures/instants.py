# Reads internet date-times, one a line, and prints for each the whole seconds since 1970 of
# the instant it names, with the fraction of a second cut off, or "invalid".
import sys
from datetime import datetime

for line in sys.stdin:
    text = line.strip()
    try:
        moment = datetime.fromisoformat(text)
    except ValueError:
        print("invalid")
        continue
    if moment.tzinfo is None:
        print("invalid")
        continue
    print(int(moment.replace(microsecond=0).timestamp()))
