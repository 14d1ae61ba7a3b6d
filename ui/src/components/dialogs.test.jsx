import { fireEvent, render, screen } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { useState } from 'react'
import { describe, expect, it, vi } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { ConfirmDialog } from './ConfirmDialog.jsx'
import { MessageDialog } from './MessageDialog.jsx'
import { MESSAGE_TYPES } from './messageTypes.js'

function inLanguage(lang, element) {
  return <LanguageProvider initialLanguage={lang}>{element}</LanguageProvider>
}

// A page button that opens the dialog, as the owners do: the focus starts on it.
function Owner({ kind, variant, onConfirm, onCancel }) {
  const [open, setOpen] = useState(false)
  const close = (action) => () => {
    setOpen(false)
    action()
  }
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        open
      </button>
      <input aria-label="behind" />
      {kind === 'confirm' ? (
        <ConfirmDialog
          open={open}
          title="Delete?"
          variant={variant}
          onConfirm={close(onConfirm)}
          onCancel={close(onCancel)}
        />
      ) : (
        <MessageDialog open={open} type="error" title="Failed" onClose={close(onCancel)} />
      )}
    </>
  )
}

async function openOwner(props) {
  const user = userEvent.setup()
  const onConfirm = vi.fn()
  const onCancel = vi.fn()
  render(inLanguage('en', <Owner {...props} onConfirm={onConfirm} onCancel={onCancel} />))
  await user.click(screen.getByRole('button', { name: 'open' }))
  return { user, onConfirm, onCancel }
}

describe('keys in the dialogs', () => {
  // [dialog, variant, where the focus is, key, expected: 'confirm' | 'cancel' | 'none']
  const table = [
    ['confirm', 'default', 'initial', '{Escape}', 'cancel'],
    ['confirm', 'default', 'initial', '{Enter}', 'confirm'],
    ['confirm', 'default', 'Cancel', '{Enter}', 'cancel'],
    ['confirm', 'default', 'Cancel', ' ', 'cancel'],
    ['confirm', 'default', 'body', '{Enter}', 'confirm'],
    ['confirm', 'default', 'body', '{Escape}', 'cancel'],
    ['confirm', 'danger', 'initial', '{Enter}', 'cancel'],
    ['confirm', 'danger', 'OK', '{Enter}', 'confirm'],
    ['confirm', 'danger', 'body', '{Enter}', 'confirm'],
    ['message', undefined, 'initial', '{Escape}', 'cancel'],
    ['message', undefined, 'initial', '{Enter}', 'cancel'],
    ['message', undefined, 'body', '{Enter}', 'none'],
    ['message', undefined, 'body', 'x', 'none'],
  ]
  it.each(table)('%s (%s), focus on %s, %s: %s', async (kind, variant, focus, key, expected) => {
    const { user, onConfirm, onCancel } = await openOwner({ kind, variant })
    if (focus === 'body') document.activeElement.blur()
    else if (focus !== 'initial') screen.getByRole('button', { name: focus }).focus()
    await user.keyboard(key)
    expect(onConfirm).toHaveBeenCalledTimes(expected === 'confirm' ? 1 : 0)
    expect(onCancel).toHaveBeenCalledTimes(expected === 'cancel' ? 1 : 0)
  })

  it('Enter that confirms does not also press a page button that had the focus', async () => {
    const behind = vi.fn()
    const onConfirm = vi.fn()
    const user = userEvent.setup()
    render(
      inLanguage(
        'en',
        <>
          <button type="button" onClick={behind}>
            behind
          </button>
          <ConfirmDialog open title="t" onConfirm={onConfirm} onCancel={() => {}} />
        </>,
      ),
    )
    screen.getByRole('button', { name: 'behind' }).focus()
    await user.keyboard('{Enter}')
    expect(onConfirm).toHaveBeenCalledTimes(1)
    expect(behind).not.toHaveBeenCalled()
  })
})

describe('focus', () => {
  it.each([
    ['confirm', 'default', 'OK'],
    ['confirm', 'danger', 'Cancel'],
    ['message', undefined, 'Close'],
  ])('%s (%s) takes the focus on %s and gives it back on closing', async (kind, variant, first) => {
    const { user } = await openOwner({ kind, variant })
    expect(document.activeElement).toBe(screen.getByRole('button', { name: first }))
    await user.keyboard('{Escape}')
    expect(screen.queryByRole(kind === 'confirm' ? 'dialog' : 'alertdialog')).toBeNull()
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'open' }))
  })

  it('Tab and Shift+Tab stay inside the dialog', async () => {
    const { user } = await openOwner({ kind: 'confirm', variant: 'default' })
    const cancel = screen.getByRole('button', { name: 'Cancel' })
    const ok = screen.getByRole('button', { name: 'OK' })
    const seen = []
    for (let i = 0; i < 3; i += 1) {
      await user.tab()
      seen.push(document.activeElement)
    }
    expect(seen).toEqual([cancel, ok, cancel])
    await user.tab({ shift: true })
    expect(document.activeElement).toBe(ok)
    await user.tab({ shift: true })
    expect(document.activeElement).toBe(cancel)
  })

  it('a message alone keeps Tab on its close button', async () => {
    const { user } = await openOwner({ kind: 'message' })
    await user.tab()
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }))
  })
})

describe('clicks', () => {
  it.each([
    ['confirm', 'dialog'],
    ['message', 'alertdialog'],
  ])('%s: a click on the panel closes nothing, one on the backdrop does', async (kind, role) => {
    const { user, onConfirm, onCancel } = await openOwner({ kind, variant: 'default' })
    const panel = screen.getByRole(role)
    await user.click(panel)
    await user.click(panel.querySelector('.msg-dialog-title'))
    expect(onCancel).not.toHaveBeenCalled()
    fireEvent.click(panel.parentElement)
    expect(onCancel).toHaveBeenCalledTimes(1)
    expect(onConfirm).not.toHaveBeenCalled()
  })
})

describe('content', () => {
  it('a confirmation without labels uses the common texts of the page language', () => {
    render(inLanguage('ja', <ConfirmDialog open title="削除" onConfirm={() => {}} onCancel={() => {}} />))
    const dialog = screen.getByRole('dialog')
    expect(dialog.className).toBe('msg-dialog msg-dialog--confirm')
    expect(dialog.getAttribute('aria-modal')).toBe('true')
    const [cancel, confirm] = dialog.querySelectorAll('.msg-dialog-footer--confirm button')
    expect([cancel.textContent, confirm.textContent]).toEqual(['キャンセル', 'OK'])
    expect(cancel.className).toBe('btn ghost msg-dialog-cancel')
    expect(confirm.className).toBe('btn primary msg-dialog-confirm')
    expect(dialog.querySelector('.msg-dialog-message')).toBeNull()
    expect(dialog.querySelector('.msg-dialog-icon-wrap').className).toBe(
      'msg-dialog-icon-wrap msg-dialog-icon-wrap--confirm',
    )
    expect(dialog.querySelector('circle')).not.toBeNull()
  })

  it('the danger variant shows a warning triangle and a danger button with given labels', () => {
    render(
      inLanguage(
        'en',
        <ConfirmDialog
          open
          variant="danger"
          title="Delete"
          confirmLabel="Delete it"
          cancelLabel="Keep"
          onConfirm={() => {}}
          onCancel={() => {}}
        />,
      ),
    )
    const dialog = screen.getByRole('dialog')
    expect(dialog.querySelector('.msg-dialog-icon-wrap--danger')).not.toBeNull()
    expect(dialog.querySelector('path').getAttribute('d')).toMatch(/^M10\.29 3\.86/)
    expect(screen.getByRole('button', { name: 'Delete it' }).className).toBe('btn danger msg-dialog-confirm')
    expect(screen.getByRole('button', { name: 'Keep' })).toBeTruthy()
  })

  it('messages keep their line breaks and are never read as markup', () => {
    const message = 'first line\n\n<b>second</b> & <img src=x onerror=alert(1)>'
    render(inLanguage('en', <MessageDialog open type="warning" title="<i>t</i>" message={message} onClose={() => {}} />))
    const dialog = screen.getByRole('alertdialog', { name: 'Warning' })
    const paragraph = dialog.querySelector('.msg-dialog-message')
    expect(paragraph.textContent).toBe(message)
    expect(paragraph.children).toHaveLength(0)
    expect(dialog.querySelector('.msg-dialog-title').textContent).toBe('<i>t</i>')
    expect(dialog.querySelector('img, b, i')).toBeNull()
  })

  it.each(Object.entries(MESSAGE_TYPES))('message type %s: class, icon and label', (type, { icon }) => {
    render(inLanguage('ko', <MessageDialog open type={type} title="t" onClose={() => {}} />))
    const dialog = screen.getByRole('alertdialog')
    expect(dialog.className).toBe(`msg-dialog msg-dialog--${type}`)
    expect(dialog.querySelector('.msg-dialog-icon').textContent).toBe(icon)
    expect(dialog.querySelector('.msg-dialog-icon').getAttribute('aria-hidden')).toBe('true')
    expect(screen.getByRole('button', { name: '닫기' }).className).toBe('btn primary msg-dialog-close')
  })

  it('the four types and their labels', () => {
    expect(MESSAGE_TYPES).toEqual({
      success: { icon: '✓', labelKey: 'msgType.success' },
      error: { icon: '✕', labelKey: 'msgType.error' },
      warning: { icon: '!', labelKey: 'msgType.warning' },
      info: { icon: 'i', labelKey: 'msgType.info' },
    })
  })

  it('closed dialogs render nothing and listen to nothing', async () => {
    const onCancel = vi.fn()
    const user = userEvent.setup()
    const { container } = render(
      inLanguage(
        'en',
        <>
          <ConfirmDialog open={false} title="t" onConfirm={onCancel} onCancel={onCancel} />
          <MessageDialog open={false} type="info" title="t" onClose={onCancel} />
        </>,
      ),
    )
    expect(container.innerHTML).toBe('')
    await user.keyboard('{Escape}{Enter}')
    expect(onCancel).not.toHaveBeenCalled()
  })
})
