"""The product job starts no program that the signature gate refuses: the
setup (downloaded or present), the installed edition's on-line service
program and uninstaller. The build signs the test double (which every bed
uses as the setup) with the trusted test signer; see signature_policy.py
for what Wine can and cannot tell apart. What a refused download leaves
behind is checked like a corrupt download in the fault matrix
(tests/faults/test_download_faults.py)."""

import re

import pytest

from harness import to_windows_path
from install_bed import FAILURE, SETUP_NAME, STATUS_EVENT, SUCCESS, hold, records, seed_present_build
from signature_policy import AUDIT, ENFORCE, SignaturePolicy


@pytest.fixture
def policy():
    policy = SignaturePolicy()
    yield policy
    policy.clear()


def variant(signing, name):
    return getattr(signing, f"{name}_double").read_bytes()


# The published setup; the policy's mode and the signer it trusts besides an
# unknown one; the gate's reason for a refusal, None when the setup runs.
GATE_CASES = [
    ("signed", None, None, None),
    ("signed", ENFORCE, "trusted", None),
    ("unsigned", None, None, "not signed"),
    ("other_signer", None, "trusted", "its signer is not trusted"),
    ("tampered", None, None, "its signature does not verify"),
    ("unsigned", AUDIT, None, None),
    ("other_signer", AUDIT, "trusted", None),
]


@pytest.mark.parametrize("setup,mode,trusted,refusal", GATE_CASES,
                         ids=[f"{c[0]}-{c[1] or 'default'}-{c[2] or 'any'}" for c in GATE_CASES])
def test_downloaded_setup_runs_only_through_the_gate(bed, policy, signing, setup, mode, trusted,
                                                     refusal):
    data = bed.double if setup == "signed" else variant(signing, setup)
    if mode is not None:
        policy.mode(mode)
    if trusted is not None:
        policy.trust("00" * 32, signing.thumbprint(trusted))
    # The manifest describes the file as served: only the signature tells.
    url1 = bed.publish("b1", data=data)
    bed.installer(ecd=1)
    events = hold(bed, STATUS_EVENT)

    code = bed.run(url1, bed.server.url("b2"))

    messages = bed.messages()
    # The program names its folder in the short form.
    setup_re = re.escape(f"\\build\\{SETUP_NAME}")
    mode_text = "audit" if mode == AUDIT else "enforce"
    assert [m for m in messages if m.startswith("Signature policy: ")] == [
        f"Signature policy: {mode_text} mode, " +
        (f"trusted signers ({'00' * 32}, {signing.thumbprint(trusted)})." if trusted
         else "any valid signature.")]
    gate = [m for m in messages if m.startswith("Audit mode: ") or ") is not run: " in m]
    if refusal is None:
        assert code == SUCCESS
        assert len(bed.installer_runs()) == 1
        assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
        if setup != "signed":
            reason = "not signed" if setup == "unsigned" else "its signer is not trusted"
            assert len(gate) == 1 and re.match(
                rf"Audit mode: \(.*{setup_re}\) runs although {reason} \(0x", gate[0]), gate
        else:
            assert gate == []
    else:
        assert code == FAILURE
        assert bed.installer_runs() == []
        assert len(gate) == 1 and re.match(rf"\(.*{setup_re}\) is not run: {refusal} \(0x", gate[0])
        assert any(re.fullmatch(rf"The setup \(.*{setup_re}\) is refused: {refusal}\.", m)
                   for m in messages)
        assert bed.error_ini() == {"ERROR": 101}
        assert bed.status_record()["ecd"] == 525
        assert not bed.folder.path("build", SETUP_NAME).exists(), "a refused download is deleted"
        assert bed.product_value("AdminConsoleVersion") is None
    assert events[STATUS_EVENT].was_set()


@pytest.mark.parametrize("setup", ["signed", "unsigned"])
def test_present_build_is_held_to_the_gate(bed, policy, signing, setup):
    data = bed.double if setup == "signed" else variant(signing, setup)
    seed_present_build(bed, data)
    bed.installer(ecd=1)
    bed.server.expect_none()

    code = bed.run("1")

    bed.server.check()
    if setup == "signed":
        assert code == SUCCESS
        assert len(bed.installer_runs()) == 1
    else:
        # As a present build that failed its check: 507, left as found.
        assert code == FAILURE
        assert bed.installer_runs() == []
        assert bed.error_ini() == {"ERROR": 507}
        assert bed.status_record()["ecd"] == 507
        assert bed.folder.path("build", SETUP_NAME).read_bytes() == data


def test_unsigned_programs_of_the_installed_edition_are_not_run(bed, policy, signing):
    """Result 106 removes the installed edition: its on-line service program
    and its uninstaller run from its folder only when they pass the gate."""
    url1 = bed.publish("b1")
    bed.installer(ecd=106)
    unsigned = signing.unsigned_double.read_bytes()
    for name in ("ONLNSVC.EXE", "UNINST.EXE"):
        (bed.product_folder / name).write_bytes(unsigned)

    assert bed.run(url1, bed.server.url("b2")) == FAILURE

    for name in ("ONLNSVC.EXE", "UNINST.EXE"):
        assert records(bed.product_folder / f"{name}.record") == [], name
    product = to_windows_path(bed.product_folder) + "\\"
    messages = bed.messages()
    for name in ("ONLNSVC.EXE", "UNINST.EXE"):
        assert any(m.startswith(f"({product}{name}) is not run: not signed (0x") for m in messages)
    assert f"The uninstaller ({product}UNINST.EXE) is not run." in messages
    assert bed.error_ini() == {"ERROR": 562, "INSTALL": 106}
