import { LoginScreen } from '../account/LoginScreen.jsx'
import { SignupScreen } from '../account/SignupScreen.jsx'
import * as api from '../api/commands.js'
import { MessageDialog } from '../components/MessageDialog.jsx'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { Dashboard } from '../main/Dashboard.jsx'
import { DialogsProvider, useDialogs } from '../main/dialogs.jsx'
import { GroupSelectionProvider } from '../main/groupSelection.jsx'
import { MonitorsProvider } from '../main/monitors.jsx'
import { SessionProvider, useSession } from '../main/session.jsx'
import { useStartGates } from '../main/startGates.js'
import { useWallpaperStatus, WallpaperStatusProvider } from '../main/wallpaperStatus.jsx'
import { TermsModal } from '../terms/TermsModal.jsx'
import { TERMS_VERSION } from '../terms/termsTexts.js'
import { useUpdater } from '../update/useUpdater.js'

// The main window: each feature's state lives with the feature that changes it
// (dialogs, session, wallpaper status, groups and selection); this picks the
// view the session calls for.
export function MainApp({ updaterShell }) {
  return (
    <DialogsProvider>
      <SessionProvider>
        <MonitorsProvider>
          <WallpaperStatusProvider>
            <GroupSelectionProvider>
              <MainWindow updaterShell={updaterShell} />
            </GroupSelectionProvider>
          </WallpaperStatusProvider>
        </MonitorsProvider>
      </SessionProvider>
    </DialogsProvider>
  )
}

function MainWindow({ updaterShell }) {
  const t = useTranslate()
  const updater = useUpdater(updaterShell)
  useStartGates(updater)
  const session = useSession()
  const { message, closeMessage, raiseError } = useDialogs()
  const { syncProgress } = useWallpaperStatus()
  const { payload, view, replacePayload } = session

  const messageDialog = (
    <MessageDialog
      open={message !== null}
      type={message?.type ?? 'info'}
      title={message?.title ?? ''}
      message={message?.text}
      onClose={closeMessage}
    />
  )

  if (view === 'loading') {
    return (
      <div className="bootstrap-loading" role="status">
        <img src="/myrtel.png" alt="Tovanel" className="brand-logo" />
        <p>{t('app.starting')}</p>
      </div>
    )
  }

  if (view === 'account') {
    return (
      <>
        {session.authScreen === 'signup' ? (
          <SignupScreen onSignupSuccess={session.signedUp} onSwitchToLogin={() => session.showAuthScreen('login')} />
        ) : (
          <LoginScreen
            progress={syncProgress}
            onLogin={async (userId, password) => {
              replacePayload(await api.login(userId, password))
              session.leaveAccountView()
            }}
            onSwitchToSignup={() => session.showAuthScreen('signup')}
            onGuestStart={async () => {
              if (payload.isGuest) {
                session.leaveAccountView()
                return
              }
              replacePayload(await api.enterGuestMode())
            }}
          />
        )}
        {messageDialog}
      </>
    )
  }

  if (view === 'terms') {
    return (
      <>
        <TermsModal
          onAccept={async () => {
            try {
              replacePayload(await api.acceptTerms(TERMS_VERSION))
            } catch (failure) {
              raiseError(failure)
              throw failure
            }
          }}
          onDecline={async () => {
            try {
              replacePayload(await api.logout())
            } catch (failure) {
              raiseError(failure)
            }
          }}
        />
        {messageDialog}
      </>
    )
  }

  return <Dashboard updater={updater} messageDialog={messageDialog} />
}
