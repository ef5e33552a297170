"""The fault matrix runs in the harness of the scenario tests: the same
command-line options, fresh program folders and helpers. This conftest is
that one, loaded from tests/scenario, so that the scenario modules this
suite imports (install_bed, servers, fixtures_net, test_install) find the
names they take from "conftest" here as well."""

import importlib.util
import sys
from pathlib import Path

SCENARIO = Path(__file__).resolve().parent.parent / "scenario"
sys.path.insert(0, str(SCENARIO))

_spec = importlib.util.spec_from_file_location("scenario_conftest", SCENARIO / "conftest.py")
_scenario = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_scenario)
globals().update({name: value for name, value in vars(_scenario).items()
                  if not name.startswith("__")})
