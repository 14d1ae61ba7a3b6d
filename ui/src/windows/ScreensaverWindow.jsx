export function ScreensaverWindow({ monitorIndex }) {
  return <div className="screensaver-window" data-monitor-index={String(monitorIndex)} />
}
