import { act, cleanup, render } from '@testing-library/react'
import { afterEach, describe, expect, it } from 'vitest'
import { LanguageProvider, useLanguage } from '../i18n/LanguageProvider.jsx'
import { deferred, installFakeBridge, removeFakeBridge } from '../testing/fakeBridge.js'
import { DialogsProvider } from './dialogs.jsx'
import { MonitorsProvider, useMonitorSummaries } from './monitors.jsx'
import { SessionProvider, useSession } from './session.jsx'

const flush = () => act(async () => {})
const monitor = (index) => ({ devicePath: `xrandr:M${index}`, logicalIndex: index, width: 1920, height: 1080 })

let bridge

// Draws of a reader of the session and of one of the monitors, with what each saw.
function show(answers) {
  const draws = { session: 0, monitors: [] }
  const kept = {}
  function SessionReader() {
    kept.session = useSession()
    draws.session += 1
    return null
  }
  function MonitorsReader() {
    draws.monitors.push(useMonitorSummaries())
    kept.language = useLanguage()
    return null
  }
  bridge = installFakeBridge({
    'plugin:app|version': '1.0.3',
    get_bootstrap: { signedIn: true, settings: {} },
    load_monitor_summaries: () => answers.shift().promise,
  })
  render(
    <LanguageProvider initialLanguage="en">
      <DialogsProvider>
        <SessionProvider>
          <MonitorsProvider>
            <SessionReader />
            <MonitorsReader />
          </MonitorsProvider>
        </SessionProvider>
      </DialogsProvider>
    </LanguageProvider>,
  )
  return { draws, kept }
}

afterEach(() => {
  cleanup()
  removeFakeBridge()
})

describe('the monitors', () => {
  it('follow the sign-in, and a new list draws their readers alone', async () => {
    const first = deferred()
    const { draws, kept } = show([first])
    await flush()
    expect(draws.monitors.at(-1)).toEqual([])
    const sessionDraws = draws.session
    first.resolve([monitor(1), monitor(2)])
    await flush()
    expect(draws.monitors.at(-1)).toEqual([monitor(1), monitor(2)])
    expect(draws.session).toBe(sessionDraws)
    // Another language: the list stays, and is not asked for again.
    act(() => kept.language.setLang('ko'))
    await flush()
    expect(draws.monitors.at(-1)).toEqual([monitor(1), monitor(2)])
    expect(bridge.calls('load_monitor_summaries')).toHaveLength(1)
  })

  it('are none once signed out, and an answer that comes after is dropped', async () => {
    const first = deferred()
    const second = deferred()
    const { draws, kept } = show([first, second])
    await flush()
    act(() => kept.session.replacePayload({ signedIn: false, settings: {} }))
    first.resolve([monitor(1)])
    await flush()
    expect(draws.monitors.at(-1)).toEqual([])
    // Signed in again: none until the new answer.
    act(() => kept.session.replacePayload({ signedIn: true, settings: {} }))
    await flush()
    expect(draws.monitors.at(-1)).toEqual([])
    second.resolve([monitor(3)])
    await flush()
    expect(draws.monitors.at(-1)).toEqual([monitor(3)])
  })
})
