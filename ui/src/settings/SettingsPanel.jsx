import { useRef, useState } from 'react'
import { MembershipBadge } from '../account/MembershipBadge.jsx'
import { errorText, parseCommandError } from '../api/bridge.js'
import { applyLockScreenNow, openCacheFolder } from '../api/commands.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { PinDialog } from './PinDialog.jsx'
import { useWholeRows } from './wholeRows.js'

const LANGUAGES = [
  ['ko', '한국어'],
  ['en', 'English'],
  ['ja', '日本語'],
  ['zh', '中文'],
]
export const INTERVALS = [0, 1, 5, 15, 30, 60, 120, 180, 240, 300]
export const IDLE_MINUTES = [1, 10, 20, 30, 60, 120, 180]

function Toggle({ title, on, disabled, onFlip }) {
  const t = useTranslate()
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={t('settings.toggleAria', { title, state: on ? t('common.on') : t('common.off') })}
      className={`toggle${on ? ' active' : ''}`}
      disabled={disabled}
      onClick={() => onFlip(!on)}
    />
  )
}

function Row({ title, desc, children }) {
  return (
    <div className="settings-row">
      <div className="settings-row__text">
        <strong>{title}</strong>
        {desc ? <small className="secondary-text">{desc}</small> : null}
      </div>
      <div className="settings-row__control">{children}</div>
    </div>
  )
}

export function SettingsPanel({
  settings,
  monitorSummaries,
  panelHeight,
  isCollapsed,
  deviceType,
  membershipPlan,
  onExpand,
  onChange,
  onError,
}) {
  const t = useTranslate()
  // Which PIN dialog is open: "set", "change", "off", or none.
  const [pinDialog, setPinDialog] = useState(null)
  // The outcome, not its words: a language chosen afterwards words it anew.
  const [lockOutcome, setLockOutcome] = useState(null)
  const [applying, setApplying] = useState(false)
  const edit = (changes, proof) => onChange?.({ ...settings, ...changes }, proof)
  const monitors = Array.isArray(monitorSummaries) ? monitorSummaries : []

  const applyLockScreen = async () => {
    setApplying(true)
    setLockOutcome(null)
    try {
      const applied = await applyLockScreenNow()
      setLockOutcome({ applied: Boolean(applied) })
    } catch (failure) {
      setLockOutcome({ failure })
    } finally {
      setApplying(false)
    }
  }

  let lockNote = null
  if (lockOutcome && 'failure' in lockOutcome) {
    // A lock screen the program cannot set is no failure of this button.
    const own = parseCommandError(lockOutcome.failure).code === 'LOCK_SCREEN_OWN_PICTURE'
    const text = errorText(t, lockOutcome.failure)
    lockNote = own ? text : `${t('settings.lockscreenApplyFailed')} ${text}`
  } else if (lockOutcome) {
    lockNote = lockOutcome.applied ? t('settings.lockscreenApplied') : t('settings.lockscreenApplyNoTarget')
  }

  const fixed = typeof panelHeight === 'number' && panelHeight > 0
  const listRef = useRef(null)
  useWholeRows(listRef, fixed && !isCollapsed)
  return (
    <section className={`panel settings-panel${fixed ? ' settings-panel--fixed' : ''}`} style={fixed ? { height: `${panelHeight}px` } : undefined}>
      <div className="section-title">
        <h2>{t('settings.title')}</h2>
        <MembershipBadge plan={membershipPlan} deviceType={deviceType} variant="compact" />
        {onExpand ? (
          <button type="button" className="btn ghost settings-expand" onClick={() => onExpand()}>
            {t('settings.expandPopup')}
          </button>
        ) : null}
      </div>
      {isCollapsed ? null : (
        <div ref={listRef} className="settings-list">
          <Row title={t('settings.language')} desc={t('settings.languageDesc')}>
            <select
              className="settings-select"
              aria-label={t('settings.language')}
              value={settings?.language ?? ''}
              onChange={(event) => edit({ language: event.target.value })}
            >
              {LANGUAGES.map(([code, name]) => (
                <option key={code} value={code}>
                  {name}
                </option>
              ))}
            </select>
          </Row>
          <Row title={t('settings.syncEnabled')} desc={t('settings.syncEnabledDesc')}>
            <Toggle
              title={t('settings.syncEnabled')}
              on={Boolean(settings?.syncEnabled)}
              disabled={deviceType === 2}
              onFlip={(on) => edit({ syncEnabled: on })}
            />
          </Row>
          <Row title={t('settings.interval')} desc={t('settings.intervalDesc')}>
            <select
              className="settings-select"
              aria-label={t('settings.interval')}
              value={settings?.intervalMinutes ?? 1}
              onChange={(event) => edit({ intervalMinutes: Number(event.target.value) })}
            >
              {INTERVALS.map((minutes) => (
                <option key={minutes} value={minutes}>
                  {minutes === 0 ? t('settings.intervalNone') : t(`settings.interval${minutes}`)}
                </option>
              ))}
            </select>
          </Row>
          <Row title={t('settings.screensaver')} desc={t('settings.screensaverDesc')}>
            <Toggle
              title={t('settings.screensaver')}
              on={Boolean(settings?.screensaverEnabled)}
              onFlip={(on) => edit({ screensaverEnabled: on })}
            />
          </Row>
          <Row title={t('settings.idleTime')} desc={t('settings.idleTimeDesc')}>
            <select
              className="settings-select"
              aria-label={t('settings.idleTime')}
              value={settings?.screensaverIdleMinutes ?? 30}
              onChange={(event) => edit({ screensaverIdleMinutes: Number(event.target.value) })}
            >
              {IDLE_MINUTES.map((minutes) => (
                <option key={minutes} value={minutes}>
                  {t(`settings.idle${minutes}`)}
                </option>
              ))}
            </select>
          </Row>
          <Row title={t('settings.pinLock')} desc={t('settings.pinLockDesc')}>
            {settings?.screensaverPinEnabled ? (
              <button type="button" className="btn ghost" onClick={() => setPinDialog('change')}>
                {t('settings.pinChange')}
              </button>
            ) : null}
            <Toggle
              title={t('settings.pinLock')}
              on={Boolean(settings?.screensaverPinEnabled)}
              onFlip={(on) => setPinDialog(on ? 'set' : 'off')}
            />
          </Row>
          <Row title={t('settings.lockscreen')} desc={t('settings.lockscreenDesc')}>
            <Toggle
              title={t('settings.lockscreen')}
              on={Boolean(settings?.lockscreenEnabled)}
              onFlip={(on) => edit({ lockscreenEnabled: on })}
            />
          </Row>
          <Row title={t('settings.lockscreenApplyNow')} desc={lockNote ?? t('settings.lockscreenApplyNowDesc')}>
            <button type="button" className="btn ghost" disabled={applying} onClick={applyLockScreen}>
              {applying ? t('settings.lockscreenApplying') : t('settings.lockscreenApplyBtn')}
            </button>
          </Row>
          <Row title={t('settings.monitorInfo')} desc={t('settings.monitorInfoDesc')}>
            {monitors.length === 0 ? (
              <span className="secondary-text">{t('settings.monitorEmpty')}</span>
            ) : (
              <ul className="settings-monitors">
                {monitors.map((monitor) => (
                  <li key={monitor.devicePath ?? monitor.logicalIndex}>
                    {monitor.logicalIndex}. {monitor.displayName} {monitor.width}×{monitor.height}
                  </li>
                ))}
              </ul>
            )}
          </Row>
          <Row title={t('settings.openCache')}>
            <button type="button" className="btn ghost" onClick={() => openCacheFolder().catch((failure) => onError?.(failure))}>
              {t('settings.openCache')}
            </button>
          </Row>
        </div>
      )}
      <PinDialog
        key={pinDialog ?? 'closed'}
        open={pinDialog !== null}
        mode={pinDialog ?? 'set'}
        onCancel={() => setPinDialog(null)}
        onTurnOff={(currentPin) => edit({ screensaverPinEnabled: false }, { currentPin })}
        onDone={() => {
          const switchedOn = pinDialog === 'set'
          setPinDialog(null)
          if (switchedOn) edit({ screensaverPinEnabled: true })
        }}
      />
    </section>
  )
}
