// The settings' PIN flow while a PIN is on: changing it and switching it off
// both ask for the current PIN first, and a refusal of the native check is
// shown and asks again, in the page's language.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, describe, expect, it } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { defaultBootstrap } from '../main/defaultBootstrap.js'
import { TERMS_VERSION } from '../terms/termsTexts.js'
import { installFakeBridge, removeFakeBridge } from '../testing/fakeBridge.js'
import { MainApp } from '../windows/MainApp.jsx'

const flush = () => act(async () => {})
const WRONG = '{"code":"SCREENSAVER_PIN_WRONG"}'
const WAIT = '{"code":"SCREENSAVER_PIN_WAIT","params":{"seconds":30}}'

afterEach(() => {
  cleanup()
  removeFakeBridge()
})

// The native side as it checks: `current` is the stored PIN, and `refusal`
// what a wrong one is answered with.
function start({ language = 'en', current = '1234', refusal = WRONG } = {}) {
  const state = {
    ...defaultBootstrap,
    signedIn: true,
    userName: 'kim',
    email: 'kim',
    deviceType: 1,
    settings: {
      ...defaultBootstrap.settings,
      language,
      screensaverPinEnabled: true,
      termsAcceptedVersion: TERMS_VERSION,
      galleryLicenseAccepted: true,
      guideShown: true,
    },
  }
  const bridge = installFakeBridge({
    'plugin:app|version': '1.0.3',
    load_monitor_summaries: [],
    get_bootstrap: state,
    set_screensaver_pin: ({ currentPin }) => (currentPin === current ? null : Promise.reject(refusal)),
    save_settings: ({ settings, currentPin }) => {
      if (!settings.screensaverPinEnabled && currentPin !== current) return Promise.reject(refusal)
      return { ...state, settings }
    },
  })
  render(
    <LanguageProvider initialLanguage={language}>
      <MainApp />
    </LanguageProvider>,
  )
  return bridge
}

const field = () => document.querySelector('.pin-modal-input')
async function type(value) {
  fireEvent.change(field(), { target: { value } })
  fireEvent.submit(field().closest('form'))
  await flush()
}
const pinSwitch = () => screen.getByRole('switch', { name: /^PIN lock/ })
const dialogTitle = () => document.querySelector('.pin-modal .modal-title')?.textContent ?? null

describe('while a PIN is on', () => {
  it('"Change PIN" asks for the current PIN, again after a wrong one, then for the new one twice', async () => {
    const bridge = start()
    await flush()
    fireEvent.click(screen.getByRole('button', { name: 'Change PIN' }))
    expect(dialogTitle()).toBe('Enter the current PIN')
    expect(document.activeElement).toBe(field())

    await type('0000')
    expect(dialogTitle()).toBe('Set a new PIN')
    await type('5678')
    await type('5678')
    expect(bridge.calls('set_screensaver_pin')).toEqual([{ pin: '5678', currentPin: '0000' }])
    expect(dialogTitle()).toBe('Enter the current PIN')
    expect(screen.getByRole('alert').textContent).toBe('The current PIN is incorrect.')

    await type('1234')
    await type('5678')
    await type('5678')
    expect(bridge.calls('set_screensaver_pin').at(-1)).toEqual({ pin: '5678', currentPin: '1234' })
    expect(dialogTitle()).toBeNull()
    expect(pinSwitch().getAttribute('aria-checked')).toBe('true')
  })

  it('switching it off asks for the current PIN and saves nothing until the native side takes it', async () => {
    const bridge = start()
    await flush()
    fireEvent.click(pinSwitch())
    expect(dialogTitle()).toBe('Turn off the PIN lock')
    expect(bridge.calls('save_settings')).toEqual([])

    await type('9999')
    expect(screen.getByRole('alert').textContent).toBe('The current PIN is incorrect.')
    expect(dialogTitle()).toBe('Turn off the PIN lock')
    expect(pinSwitch().getAttribute('aria-checked')).toBe('true')

    await type('1234')
    const saves = bridge.calls('save_settings')
    expect(saves.map(({ currentPin }) => currentPin)).toEqual(['9999', '1234'])
    expect(saves.at(-1).settings.screensaverPinEnabled).toBe(false)
    expect(dialogTitle()).toBeNull()
    expect(pinSwitch().getAttribute('aria-checked')).toBe('false')
  })

  it('cancelling the switch-off leaves the PIN on, unsaved', async () => {
    const bridge = start()
    await flush()
    fireEvent.click(pinSwitch())
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))
    await flush()
    expect(dialogTitle()).toBeNull()
    expect(pinSwitch().getAttribute('aria-checked')).toBe('true')
    expect(bridge.calls('save_settings')).toEqual([])
  })

  // [language, the refusal, its text]
  it.each([
    ['en', WAIT, 'Too many wrong PINs. Try again in 30 s.'],
    ['ko', WRONG, '현재 PIN이 올바르지 않습니다.'],
    ['ja', WAIT, 'PINを何度も間違えました。30秒後にもう一度お試しください。'],
    ['zh', WRONG, '当前 PIN 不正确。'],
  ])('in %s a refused current PIN reads as the page language says', async (language, refusal, text) => {
    start({ language, refusal })
    await flush()
    fireEvent.click(pinSwitchIn())
    await type('0000')
    expect(screen.getByRole('alert').textContent).toBe(text)
  })
})

// The PIN switch, whatever the language of its label: the row holding the
// "Change PIN" button.
function pinSwitchIn() {
  return document.querySelector('.settings-row__control .btn.ghost + [role="switch"]')
}
