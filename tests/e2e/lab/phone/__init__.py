"""Phone-side helpers for end-to-end tests: framing (wire) and message form (packet).

Written from the protocol rules alone; shares no code with the C++ program.
"""
