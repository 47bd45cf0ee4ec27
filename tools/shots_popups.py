"""Screenshots of the popups (run by tools/shots.py, ./x shots): the power count-down a simulated phone
asks for, the skinned message box (the update offer, brought up by the hidden dialog's update timer
against the driver's fake web API) and the status window (the main window's UM_SHOW_STATUS_WND).

The program's power actions go to the lab's log (the lab starts it with programproc.POWER_LOG_SWITCH):
the count-down is cancelled here, and nothing would be switched off even if it ran out."""

import time

from lab import fake_web, programproc

POWER_CANCEL_ID = 1049
WM_TIMER = 0x0113
UPDATE_TIMER = 153
UM_SHOW_STATUS_WND = 0x5955


class ShotFailed(Exception):
    pass


def _paired_phone(ctx):
    lab = ctx.program
    phone = ctx.phone(name="Shots Power Phone")

    def shown_code():
        code = lab.shown_code(30)
        if not code:
            raise ShotFailed("the pairing popup shows no code")
        return code

    phone.pair(shown_code, timeout=30)
    lab.popup_gone(20)
    return phone


def power_popup(ctx):
    lab = ctx.program
    phone = _paired_phone(ctx)
    for cmd, name in (("poweroff", "power-off"), ("reboot", "restart"), ("sleep", "sleep")):
        phone.send({"cmd": cmd, "targetapp": "vuzerurid", "param": {}})
        window = lab.wait_window(programproc.POWER_CLASS, visible=True, timeout=20)
        if window is None:
            raise ShotFailed(f"no power popup for {cmd}")
        first_line = {"poweroff": "shut down", "reboot": "restart", "sleep": "sleep"}[cmd]
        if ctx.language == "en":
            lab.wait_for(lambda: any(first_line in w.text for w in lab.find(programproc.POWER_CLASS, visible=True)), 10)
        else:
            time.sleep(1.0)
        ctx.capture(name, window=window)
        if cmd == "poweroff":
            ctx.capture("power-off-over-main", window=ctx.main_window())
    window = lab.wait_window(programproc.POWER_CLASS, visible=True, timeout=5)
    if window is not None:
        lab.click(window, POWER_CANCEL_ID)
    if not lab.wait_for(lambda: not lab.find(programproc.POWER_CLASS, visible=True), 20):
        raise ShotFailed("the power popup did not go on Cancel")
    if lab.power_actions():
        raise ShotFailed(f"a power action was carried out: {lab.power_actions()}")


def _update_check_due(lab):
    """The program checked for an update when it started and waits a day before the next check: the
    record of that check goes, so the next tick of the update timer checks again."""
    settings = lab.data_folder() / "vuzerurid.ini"
    lines = [line for line in settings.read_text(encoding="utf-8").splitlines()
             if not line.startswith("ForceUpdateCheckDate=")]
    settings.write_text("\r\n".join(lines) + "\r\n", encoding="utf-8")


def message_box(ctx):
    lab = ctx.program
    web = ctx.web
    body = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><max_ver>9.0</max_ver><min_ver>1.0</min_ver>"
            "<app_link>https://dl.test/remotetray/NvVersion.ini</app_link></root>").encode()
    web.routes["/auth/auth.zun"] = fake_web.Reply(200, "text/xml", body)
    try:
        _update_check_due(lab)
        for dialog in lab.dialogs():
            lab.probe("post", dialog.hwnd, WM_TIMER, UPDATE_TIMER, 0)
        box = lab.wait_window(title=programproc.MESSAGE_BOX_TITLE, visible=True, timeout=30)
        if box is None:
            raise ShotFailed("the update offer did not come up")
        ctx.capture("message-box", window=box)
        main = ctx.main_window()
        if main is not None and main.visible:
            ctx.capture("message-box-over-main", window=main)
        lab.answer_message_box(box, programproc.MESSAGE_SECOND_BUTTON)  # "No": the program goes on
        if not lab.wait_for(lambda: not lab.find(title=programproc.MESSAGE_BOX_TITLE, visible=True), 20):
            raise ShotFailed("the message box did not close on No")
    finally:
        web.routes.pop("/auth/auth.zun", None)


def status_window(ctx):
    lab = ctx.program
    main = ctx.show_main(1001)
    lab.probe("post", main.hwnd, UM_SHOW_STATUS_WND, 0, 0)
    window = lab.wait_window(programproc.STATUS_CLASS, visible=True, timeout=15)
    if window is None:
        raise ShotFailed("the main window did not open the status window")
    ctx.capture("status", window=window)
    lab.probe("close", window.hwnd)
    lab.wait_for(lambda: not lab.find(programproc.STATUS_CLASS, visible=True), 10)


STEPS = [("power", power_popup), ("message-box", message_box), ("status", status_window)]
