import { useId, useState } from 'react'
import { checkNicknameAvailable, checkUserIdAvailable, signupPc } from '../api/commands.js'
import { errorText, isServiceFailure } from '../api/bridge.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { PASSWORD_LENGTH, USER_ID_LENGTH } from './LoginScreen.jsx'
import { REGIONS } from './regions.js'

const within = (text, [min, max]) => text.length >= min && text.length <= max

const EMPTY = {
  userId: '',
  password: '',
  confirm: '',
  name: '',
  nickname: '',
  phoneNumber: '',
  region: '',
  linkedId: '',
  referrerId: '',
}

// The native side's checks in its own order, with the confirmation beside the
// password; the first failing one names its field.
export function checkSignup(form) {
  const trimmed = (key) => form[key].trim()
  if (!within(trimmed('userId'), USER_ID_LENGTH)) return { field: 'userId', key: 'signup.userIdInvalid' }
  if (!within(form.password, PASSWORD_LENGTH)) return { field: 'password', key: 'signup.passwordInvalid' }
  if (form.confirm !== form.password) return { field: 'confirm', key: 'signup.confirmMismatch' }
  if (trimmed('name') === '') return { field: 'name', key: 'errors.AUTH_NAME_REQUIRED' }
  if (trimmed('nickname') === '') return { field: 'nickname', key: 'errors.AUTH_NICKNAME_REQUIRED' }
  if (trimmed('phoneNumber') === '') return { field: 'phoneNumber', key: 'errors.AUTH_PHONE_REQUIRED' }
  if (trimmed('region') === '') return { field: 'region', key: 'errors.AUTH_REGION_REQUIRED' }
  return null
}

function Field({ id, label, error, note, children }) {
  return (
    <div className="signup-field">
      <label className="signup-label" htmlFor={id}>
        {label}
      </label>
      {children}
      {error ? (
        <p className="field-error" id={`${id}-error`} role="alert">
          {error}
        </p>
      ) : null}
      {note && !error ? (
        <p className={`field-note field-note--${note.tone}`} id={`${id}-note`} role="status">
          {note.text}
        </p>
      ) : null}
    </div>
  )
}

export function SignupScreen({ onSignupSuccess, onSwitchToLogin }) {
  const t = useTranslate()
  const base = useId()
  const id = (field) => `${base}-${field}`
  const [form, setForm] = useState(EMPTY)
  const [problem, setProblem] = useState(null)
  const [notes, setNotes] = useState({})
  const [checking, setChecking] = useState(null)
  const [submitting, setSubmitting] = useState(false)
  const [showPassword, setShowPassword] = useState(false)

  const set = (field) => (event) => {
    const value = event.target.value
    setForm((current) => ({ ...current, [field]: value }))
    if (field === 'userId' || field === 'nickname') setNotes((current) => ({ ...current, [field]: null }))
  }

  const checkAvailability = async (field) => {
    const value = form[field].trim()
    const ask = field === 'userId' ? checkUserIdAvailable : checkNicknameAvailable
    const [ok, taken] =
      field === 'userId' ? ['signup.userIdOk', 'signup.userIdDup'] : ['signup.nicknameOk', 'signup.nicknameDup']
    setChecking(field)
    try {
      const free = await ask(value)
      setNotes((current) => ({ ...current, [field]: { tone: free ? 'ok' : 'bad', text: t(free ? ok : taken) } }))
      setProblem((current) => (current?.field === field ? null : current))
    } catch (failure) {
      setNotes((current) => ({ ...current, [field]: null }))
      // The service out of reach, or silent, says nothing about the value typed.
      setProblem({ field: isServiceFailure(failure) ? 'form' : field, text: errorText(t, failure) })
    } finally {
      setChecking(null)
    }
  }

  const submit = async (event) => {
    event.preventDefault()
    if (submitting) return
    const found = checkSignup(form)
    if (found) {
      setProblem({ field: found.field, text: t(found.key) })
      return
    }
    setProblem(null)
    setSubmitting(true)
    try {
      const payload = {
        userId: form.userId.trim(),
        password: form.password,
        name: form.name.trim(),
        nickname: form.nickname.trim(),
        phoneNumber: form.phoneNumber.trim(),
        region: form.region,
        linkedId: form.linkedId.trim(),
        referrerId: form.referrerId.trim(),
      }
      const reply = await signupPc(payload)
      onSignupSuccess?.(reply)
    } catch (failure) {
      setProblem({ field: 'form', text: errorText(t, failure) })
    } finally {
      setSubmitting(false)
    }
  }

  const errorOf = (field) => (problem?.field === field ? problem.text : null)
  const described = (field) => {
    if (problem?.field === field) return { 'aria-invalid': true, 'aria-describedby': `${id(field)}-error` }
    if (notes[field]) return { 'aria-describedby': `${id(field)}-note` }
    return {}
  }
  const input = (field, props = {}) => (
    <input
      id={id(field)}
      className="form-input"
      value={form[field]}
      onChange={set(field)}
      {...described(field)}
      {...props}
    />
  )

  return (
    <main className="auth-screen signup-screen">
      <form className="auth-card signup-card" onSubmit={submit} noValidate>
        <button
          type="button"
          className="link-button signup-back"
          aria-label={t('signup.loginScreenAria')}
          onClick={() => onSwitchToLogin?.()}
        >
          ← {t('signup.backToLogin')}
        </button>
        <h1 className="section-title signup-title">{t('signup.title')}</h1>
        <p className="secondary-text">{t('signup.subtitle')}</p>
        <Field id={id('userId')} label={t('signup.userId')} error={errorOf('userId')} note={notes.userId}>
          <div className="signup-inline">
            {input('userId', { placeholder: t('signup.userIdPlaceholder'), autoComplete: 'username' })}
            <button
              type="button"
              className="btn ghost"
              disabled={checking !== null}
              onClick={() => checkAvailability('userId')}
            >
              {checking === 'userId' ? t('signup.checking') : t('signup.dupCheck')}
            </button>
          </div>
        </Field>
        <Field id={id('password')} label={t('signup.password')} error={errorOf('password')}>
          <div className="signup-inline">
            {input('password', {
              type: showPassword ? 'text' : 'password',
              placeholder: t('signup.passwordPlaceholder'),
              autoComplete: 'new-password',
            })}
            <button type="button" className="btn ghost" onClick={() => setShowPassword((value) => !value)}>
              {showPassword ? t('signup.pwHide') : t('signup.pwShow')}
            </button>
          </div>
        </Field>
        <Field id={id('confirm')} label={t('signup.confirmPassword')} error={errorOf('confirm')}>
          {input('confirm', {
            type: showPassword ? 'text' : 'password',
            placeholder: t('signup.confirmPlaceholder'),
            autoComplete: 'new-password',
          })}
        </Field>
        <Field id={id('name')} label={t('signup.name')} error={errorOf('name')}>
          {input('name', { placeholder: t('signup.namePlaceholder') })}
        </Field>
        <Field id={id('nickname')} label={t('signup.nickname')} error={errorOf('nickname')} note={notes.nickname}>
          <div className="signup-inline">
            {input('nickname', { placeholder: t('signup.nicknamePlaceholder') })}
            <button
              type="button"
              className="btn ghost"
              disabled={checking !== null}
              onClick={() => checkAvailability('nickname')}
            >
              {checking === 'nickname' ? t('signup.checking') : t('signup.dupCheck')}
            </button>
          </div>
        </Field>
        <Field id={id('phoneNumber')} label={t('signup.phone')} error={errorOf('phoneNumber')}>
          {input('phoneNumber', { placeholder: t('signup.phonePlaceholder'), inputMode: 'tel' })}
        </Field>
        <Field id={id('region')} label={t('signup.region')} error={errorOf('region')}>
          <select
            id={id('region')}
            className="form-input"
            value={form.region}
            onChange={set('region')}
            {...described('region')}
          >
            <option value="">{t('signup.regionSelect')}</option>
            {REGIONS.map((region) => (
              <option key={region} value={region}>
                {t(`region.${region}`)}
              </option>
            ))}
          </select>
        </Field>
        <Field id={id('linkedId')} label={t('signup.linkedId')}>
          {input('linkedId', { placeholder: t('signup.linkedIdPlaceholder') })}
        </Field>
        <Field id={id('referrerId')} label={t('signup.referrerId')}>
          {input('referrerId', { placeholder: t('signup.referrerIdPlaceholder') })}
        </Field>
        {problem?.field === 'form' ? (
          <p className="auth-error" role="alert">
            {problem.text}
          </p>
        ) : null}
        {submitting ? (
          <p className="auth-progress" role="status">
            {t('signup.submitting')}
          </p>
        ) : null}
        <button type="submit" className="btn coral auth-submit" disabled={submitting}>
          {submitting ? t('signup.submitting') : t('signup.submit')}
        </button>
      </form>
    </main>
  )
}
