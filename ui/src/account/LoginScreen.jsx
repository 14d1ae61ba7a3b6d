import { useEffect, useId, useRef, useState } from 'react'
import { errorText } from '../api/bridge.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'

// The same bounds as sign-up: a password sign-up accepted must also sign in.
export const USER_ID_LENGTH = [5, 15]
export const PASSWORD_LENGTH = [5, 20]

const within = (text, [min, max]) => text.length >= min && text.length <= max

export function checkLogin(userId, password) {
  if (userId === '') return { field: 'id', key: 'login.idRequired' }
  if (!within(userId, USER_ID_LENGTH)) return { field: 'id', key: 'login.idLength' }
  if (password === '') return { field: 'pw', key: 'login.pwRequired' }
  if (!within(password, PASSWORD_LENGTH)) return { field: 'pw', key: 'login.pwLength' }
  return null
}

export function LoginScreen({ progress, onLogin, onSwitchToSignup, onGuestStart }) {
  const t = useTranslate()
  const ids = { id: useId(), pw: useId(), error: useId() }
  const [userId, setUserId] = useState('')
  const [password, setPassword] = useState('')
  const [problem, setProblem] = useState(null)
  // What runs: 'login' or 'guest', each with its own waiting text.
  const [busy, setBusy] = useState(null)
  const waiting = busy === 'guest' ? t('app.starting') : t('login.loggingIn')
  const alert = useRef(null)

  // A failure of no field (the service unreachable, a refusal) takes the
  // focus to its text, so no field stays lit as if it were wrong.
  useEffect(() => {
    if (problem && problem.field === null) alert.current?.focus()
  }, [problem])

  const run = async (kind, action) => {
    setBusy(kind)
    try {
      await action()
    } catch (failure) {
      setProblem({ field: null, text: errorText(t, failure) })
    } finally {
      setBusy(null)
    }
  }

  const submit = (event) => {
    event.preventDefault()
    if (busy) return
    const trimmed = userId.trim()
    const found = checkLogin(trimmed, password)
    if (found) {
      setProblem({ field: found.field, text: t(found.key) })
      return
    }
    setProblem(null)
    run('login', () => onLogin?.(trimmed, password))
  }

  const guest = () => {
    if (busy) return
    setProblem(null)
    run('guest', () => onGuestStart?.())
  }

  const fieldProps = (field) =>
    problem?.field === field ? { 'aria-invalid': true, 'aria-describedby': ids.error } : {}

  return (
    <main className="auth-screen login-screen">
      <div className="auth-card">
        <div className="auth-brand">
          <img src="/myrtel.png" alt="Tovanel" className="brand-logo" />
          <span className="brand">Tovanel</span>
        </div>
        <h1 className="auth-hero">
          {t('login.heroTitle1')}
          <br />
          {t('login.heroTitle2')}
        </h1>
        <p className="secondary-text">{t('login.subtitle')}</p>
        <form className="auth-form" onSubmit={submit} noValidate>
          <label className="visually-hidden" htmlFor={ids.id}>
            {t('login.idPlaceholder')}
          </label>
          <input
            id={ids.id}
            className="form-input"
            autoComplete="username"
            placeholder={t('login.idPlaceholder')}
            value={userId}
            onChange={(event) => setUserId(event.target.value)}
            {...fieldProps('id')}
          />
          <label className="visually-hidden" htmlFor={ids.pw}>
            {t('login.pwPlaceholder')}
          </label>
          <input
            id={ids.pw}
            className="form-input"
            type="password"
            autoComplete="current-password"
            placeholder={t('login.pwPlaceholder')}
            value={password}
            onChange={(event) => setPassword(event.target.value)}
            {...fieldProps('pw')}
          />
          {problem ? (
            <p className="auth-error" id={ids.error} role="alert" tabIndex={-1} ref={alert}>
              {problem.text}
            </p>
          ) : null}
          <button type="submit" className="btn coral auth-submit" disabled={busy !== null}>
            {busy === 'login' ? waiting : t('login.loginBtn')}
          </button>
          {busy ? (
            <p className="auth-progress" role="status">
              {progress?.message ? errorText(t, progress.message) : waiting}
            </p>
          ) : null}
        </form>
        <p className="auth-or">{t('login.or')}</p>
        <button type="button" className="btn ghost auth-guest" disabled={busy !== null} onClick={guest}>
          {t('login.guestStart')}
        </button>
        <p className="auth-switch">
          {t('login.noAccount')}{' '}
          <button type="button" className="link-button" onClick={() => onSwitchToSignup?.()}>
            {t('login.signupLink')}
          </button>
        </p>
      </div>
    </main>
  )
}
