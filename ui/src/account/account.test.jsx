import { act, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { MESSAGES } from '../i18n/messages/index.js'
import { PinDialog } from '../settings/PinDialog.jsx'
import { installFakeBridge, removeFakeBridge } from '../testing/fakeBridge.js'
import { checkLogin, LoginScreen } from './LoginScreen.jsx'
import { REGIONS } from './regions.js'
import { checkSignup, SignupScreen } from './SignupScreen.jsx'

const en = (element) => render(<LanguageProvider initialLanguage="en">{element}</LanguageProvider>)
const flush = () => act(async () => {})

afterEach(removeFakeBridge)

describe('sign-in checks', () => {
  // [user id, password, the first problem]
  const table = [
    ['', 'secret', 'login.idRequired'],
    ['abcd', 'secret', 'login.idLength'],
    ['a'.repeat(16), 'secret', 'login.idLength'],
    ['abcde', '', 'login.pwRequired'],
    ['abcde', 'abcd', 'login.pwLength'],
    ['abcde', 'p'.repeat(21), 'login.pwLength'],
    ['abcde', 'p'.repeat(20), null],
    ['a'.repeat(15), 'p'.repeat(5), null],
  ]
  it.each(table)('%j / %j: %s', (userId, password, key) => {
    expect(checkLogin(userId, password)?.key ?? null).toBe(key)
  })

  it.each([
    [20, true],
    [21, false],
  ])('a %s-character password reaches the sign-in: %s', async (length, sent) => {
    const onLogin = vi.fn(() => Promise.resolve())
    en(<LoginScreen onLogin={onLogin} />)
    fireEvent.change(screen.getByPlaceholderText('Username'), { target: { value: '  kimkim ' } })
    const password = screen.getByPlaceholderText('Password')
    fireEvent.change(password, { target: { value: 'p'.repeat(length) } })
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }))
    await flush()
    if (sent) {
      expect(onLogin).toHaveBeenCalledWith('kimkim', 'p'.repeat(length))
      expect(screen.queryByRole('alert')).toBeNull()
    } else {
      expect(onLogin).not.toHaveBeenCalled()
      const alert = screen.getByRole('alert')
      expect(alert.textContent).toBe('Password must be 5 to 20 characters.')
      expect(password.getAttribute('aria-describedby')).toBe(alert.id)
      expect(password.getAttribute('aria-invalid')).toBe('true')
    }
  })

  // [start, its button, the waiting text, what the sign-in button reads meanwhile]
  it.each([
    ['a sign-in', 'Sign in', 'Signing in...', 'Signing in...'],
    ['a guest start', 'Start as a guest', 'Starting...', 'Sign in'],
  ])('%s waits with its own text', async (_, button, text, submit) => {
    const never = () => new Promise(() => {})
    en(<LoginScreen onLogin={never} onGuestStart={never} />)
    fireEvent.change(screen.getByPlaceholderText('Username'), { target: { value: 'kimkim' } })
    fireEvent.change(screen.getByPlaceholderText('Password'), { target: { value: 'secret1' } })
    fireEvent.click(screen.getByRole('button', { name: button }))
    await flush()
    expect(screen.getByRole('status').textContent).toBe(text)
    expect(document.querySelector('.auth-submit').textContent).toBe(submit)
    expect(document.querySelector('.auth-guest').disabled).toBe(true)
  })

  it('shows the loading text while signing in and the error text of a refusal', async () => {
    let refuse
    const onLogin = vi.fn(() => new Promise((_, no) => (refuse = no)))
    en(<LoginScreen onLogin={onLogin} />)
    fireEvent.change(screen.getByPlaceholderText('Username'), { target: { value: 'kimkim' } })
    fireEvent.change(screen.getByPlaceholderText('Password'), { target: { value: 'wrong1' } })
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }))
    await flush()
    expect(screen.getByRole('status').textContent).toBe('Signing in...')
    refuse('{"code":"AUTH_INVALID_PASSWORD"}')
    await flush()
    expect(screen.getByRole('alert').textContent).toBe('The password is incorrect.')
    expect(screen.queryByRole('status')).toBeNull()
  })

  it.each(['en', 'ko', 'ja', 'zh'].flatMap((lang) => ['SERVICE_UNREACHABLE', 'SERVICE_NO_ANSWER'].map((code) => [lang, code])))(
    'in %s, a service out of reach or silent (%s) says so in its own words and marks no field',
    async (lang, code) => {
      const onLogin = vi.fn(() => Promise.reject(JSON.stringify({ code })))
      render(
        <LanguageProvider initialLanguage={lang}>
          <LoginScreen onLogin={onLogin} />
        </LanguageProvider>,
      )
      const [user, password] = screen.getAllByRole('textbox').concat(document.querySelector('input[type="password"]'))
      fireEvent.change(user, { target: { value: 'kimkim' } })
      fireEvent.change(password, { target: { value: 'secret1' } })
      password.focus()
      fireEvent.submit(password.closest('form'))
      await flush()
      const alert = screen.getByRole('alert')
      expect(alert.textContent).toBe(MESSAGES[lang][`errors.${code}`])
      for (const field of [user, password]) expect(field.getAttribute('aria-invalid')).toBeNull()
      // The field the user was typing in no longer holds the focus.
      expect(document.activeElement).toBe(alert)
    },
  )
})

describe('sign-up', () => {
  const good = {
    userId: 'newuser',
    password: 'p'.repeat(20),
    confirm: 'p'.repeat(20),
    name: 'Kim',
    nickname: 'kimmy',
    phoneNumber: '010-1234-5678',
    region: '서울특별시',
    linkedId: '',
    referrerId: '',
  }
  // The checks in the native side's order: each case breaks one field of a
  // form whose later fields are broken too.
  const table = [
    [{ userId: ' abcd ', password: '', name: '' }, 'userId', 'signup.userIdInvalid'],
    [{ password: 'p'.repeat(21), confirm: 'p'.repeat(21), name: '' }, 'password', 'signup.passwordInvalid'],
    [{ confirm: 'other', name: '' }, 'confirm', 'signup.confirmMismatch'],
    [{ name: ' ', nickname: '' }, 'name', 'errors.AUTH_NAME_REQUIRED'],
    [{ nickname: '', phoneNumber: '' }, 'nickname', 'errors.AUTH_NICKNAME_REQUIRED'],
    [{ phoneNumber: ' ', region: '' }, 'phoneNumber', 'errors.AUTH_PHONE_REQUIRED'],
    [{ region: '' }, 'region', 'errors.AUTH_REGION_REQUIRED'],
    [{}, null, null],
  ]
  it.each(table)('%j fails on %s', (broken, field, key) => {
    const found = checkSignup({ ...good, ...broken })
    expect(found?.field ?? null).toBe(field)
    expect(found?.key ?? null).toBe(key)
  })

  it('offers the 17 regions and sends the form trimmed, with the Korean region name', async () => {
    const reply = { signedIn: true }
    const bridge = installFakeBridge({ signup_pc: reply })
    const onSignupSuccess = vi.fn()
    en(<SignupScreen onSignupSuccess={onSignupSuccess} />)
    const region = screen.getByLabelText('Region')
    expect(region.querySelectorAll('option')).toHaveLength(18)
    expect(REGIONS).toHaveLength(17)
    expect(region.querySelectorAll('option')[17].textContent).toBe('Jeju')
    const fill = (label, value) => fireEvent.change(screen.getByLabelText(label), { target: { value } })
    fill('Username', ' newuser ')
    fill('Password', 'pass12')
    fill('Confirm password', 'pass12')
    fill('Name', 'Kim')
    fill('Nickname', 'kimmy')
    fill('Phone number', '010-1234-5678')
    fill('Region', '부산광역시')
    fireEvent.click(screen.getByRole('button', { name: 'Sign up' }))
    await flush()
    expect(bridge.calls('signup_pc')).toEqual([
      {
        payload: {
          userId: 'newuser',
          password: 'pass12',
          name: 'Kim',
          nickname: 'kimmy',
          phoneNumber: '010-1234-5678',
          region: '부산광역시',
          linkedId: '',
          referrerId: '',
        },
      },
    ])
    expect(onSignupSuccess).toHaveBeenCalledWith(reply)
  })

  it.each([
    ['Username', 'check_user_id_available', { userId: 'taken' }, false, 'This username is already taken.'],
    ['Username', 'check_user_id_available', { userId: 'taken' }, true, 'This username is available.'],
    ['Nickname', 'check_nickname_available', { nickname: 'taken' }, true, 'This nickname is available.'],
    ['Nickname', 'check_nickname_available', { nickname: 'taken' }, false, 'This nickname is already taken.'],
  ])('the %s check asks %s and says whether it is free (%s, %s)', async (label, command, args, free, text) => {
    const bridge = installFakeBridge({ [command]: free })
    en(<SignupScreen />)
    const field = screen.getByLabelText(label)
    fireEvent.change(field, { target: { value: ' taken ' } })
    const buttons = screen.getAllByRole('button', { name: 'Check availability' })
    fireEvent.click(buttons[label === 'Username' ? 0 : 1])
    await flush()
    expect(bridge.calls(command)).toEqual([args])
    const note = screen.getByRole('status')
    expect(note.textContent).toBe(text)
    expect(field.getAttribute('aria-describedby')).toBe(note.id)
  })

  it.each([
    ['SERVICE_UNREACHABLE', 'Cannot reach the service — check the internet connection.'],
    ['SERVICE_NO_ANSWER', 'The service did not answer — try again later.'],
  ])('a service that gives no answer (%s) during an availability check marks no field', async (code, said) => {
    installFakeBridge({ check_user_id_available: () => Promise.reject(JSON.stringify({ code })) })
    en(<SignupScreen />)
    fireEvent.click(screen.getAllByRole('button', { name: 'Check availability' })[0])
    await flush()
    expect(screen.getByRole('alert').textContent).toBe(said)
    expect(document.querySelector('[aria-invalid="true"]')).toBeNull()
  })

  it('a failed availability check shows its error text at the field', async () => {
    installFakeBridge({
      check_user_id_available: () =>
        Promise.reject('{"code":"AUTH_DUP_CHECK_FAILED","params":{"status":"500","fieldKey":"labels.signup.userId"}}'),
    })
    en(<SignupScreen />)
    fireEvent.click(screen.getAllByRole('button', { name: 'Check availability' })[0])
    await flush()
    expect(screen.getByRole('alert').textContent).toBe('Username availability check failed (server response code: 500)')
  })
})

describe('the PIN dialog', () => {
  it('has the field focused from the moment it opens, and through both steps', async () => {
    installFakeBridge({ set_screensaver_pin: null })
    en(<PinDialog open onDone={() => {}} onCancel={() => {}} />)
    const field = () => screen.getByLabelText(/^Enter (a 4-digit PIN|the same PIN again)\.$/)
    expect(document.activeElement).toBe(field())
    fireEvent.change(field(), { target: { value: '1234' } })
    fireEvent.submit(field().closest('form'))
    await flush()
    expect(screen.getByRole('dialog', { name: 'Confirm the PIN' })).toBeTruthy()
    expect(document.activeElement).toBe(field())
  })

  it('asks twice; a mismatch says so and stores nothing, a match stores the PIN', async () => {
    const bridge = installFakeBridge({ set_screensaver_pin: null })
    const onDone = vi.fn()
    en(<PinDialog open onDone={onDone} onCancel={() => {}} />)
    const type = (value) => {
      const input = screen.getByLabelText(/^Enter (a 4-digit PIN|the same PIN again)\.$/)
      fireEvent.change(input, { target: { value } })
      fireEvent.submit(input.closest('form'))
    }
    type('12')
    await flush()
    expect(screen.getByRole('alert').textContent).toBe('The PIN must be 4 digits.')
    type('1234')
    await flush()
    expect(screen.getByRole('dialog', { name: 'Confirm the PIN' })).toBeTruthy()
    type('4321')
    await flush()
    expect(screen.getByRole('alert').textContent).toBe('The PINs do not match.')
    expect(bridge.calls('set_screensaver_pin')).toHaveLength(0)
    type('1234')
    await flush()
    expect(bridge.calls('set_screensaver_pin')).toEqual([{ pin: '1234' }])
    expect(onDone).toHaveBeenCalledTimes(1)
  })
})
